/*
 * Builds fixed-length DUP records from card codes, readable hands and the section's trailer, and
 * writes them end to end. With nothing between the records, a single one of another length would
 * shift all that follow.
 */
#include "dealexport/DupFile.h"

#include "dealexport/DealText.h"
#include "platform/Cp1252.h"
#include "platform/SafeFileWrite.h"

namespace tally {

namespace {

// The bytes that open each suit of a readable hand: spades, hearts, diamonds, clubs.
const std::array<QChar, 4> kSuitMarks = {QChar(6), QChar(3), QChar(4), QChar(5)};

} // namespace

QString lpad(const QString& value, const QString& padCharacter, int16_t paddedLength) {
    QString padded = value;
    for (qsizetype i = value.size(); i < paddedLength; ++i)
        padded += padCharacter;
    return padded;
}

void AppendDUPCardCodes(QString& record, const QString& holding, int16_t suit) {
    for (const QChar card : holding) {
        const qsizetype rank = kCardRanks.indexOf(card) + 1; // 0 when not a rank letter
        // The king of hearts has rank 2 and suit 2, so its code is 2 + 13 = "15"; the two of clubs
        // is "52".
        record += QStringLiteral("%1").arg(rank + 13 * (suit - 1), 2, 10, QLatin1Char('0'));
    }
}

QString DupSectionTrailer(int firstBoard, int lastBoard) {
    return (QStringLiteral("YN") + lpad(QString::number(firstBoard), QStringLiteral(" "), 3) +
            lpad(QStringLiteral("1"), QStringLiteral(" "), 2) +
            lpad(QString::number(lastBoard), QStringLiteral(" "), 3))
        .trimmed();
}

QString DupRecord(const QStringList& holdings, const QString& trailer) {
    QStringList cards = holdings;
    // Any list that is not sixteen long is replaced by the placeholder, in which each seat gets
    // the whole suit of its own index.
    if (cards.size() != 16) {
        cards = QStringList(16);
        for (int seat = 0; seat < 4; ++seat)
            cards[seat * 4 + seat] = kCardRanks;
    }
    QString record;
    for (int seat = 0; seat < 3; ++seat) // West holds the cards the others lack
        for (int suit = 0; suit < 4; ++suit)
            AppendDUPCardCodes(record, cards[seat * 4 + suit], int16_t(suit + 1));
    for (int seat = 0; seat < 4; ++seat)
        for (int suit = 0; suit < 4; ++suit)
            record += kSuitMarks[suit] + cards[seat * 4 + suit];
    // A complete deal takes 39 * 2 + 16 + 52 = 146 characters, leaving 10 for the trailer.
    // Trimming may have shortened that to 8, as in "YN1  1 9"; the spaces fill it up and left cuts
    // the excess.
    return (record + trailer + QStringLiteral("   ")).left(kDupRecordLength);
}

void WriteDUPFile(const QString& path, const QStringList& records) {
    WriteFileSafely(path, ToCp1252(records.join(QString())), QString());
}

} // namespace tally
