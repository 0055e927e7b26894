/*
 * Reads a board's holdings and double-dummy counts from the database, checks and formats them, and
 * derives dealer and vulnerability from the board number alone. Holdings travel as one flat list
 * in which seat * 4 + suit is the place of a suit. HandRecordHoldings passes on what is stored
 * without judging it; IsCompleteDeal is the separate test for that.
 */
#include "dealexport/DealText.h"

#include "database/DealRows.h"

#include <QSet>

namespace tally {

std::optional<QStringList> HandRecordHoldings(db::Database& database, int16_t section,
                                              int16_t board) {
    db::Recordset row = OpenDealRow(database, section, board);
    if (row.eof())
        return std::nullopt;
    QStringList holdings;
    for (const QString& field : HoldingFields())
        holdings << row[field].toText();
    return holdings;
}

QString PbnDealText(const QStringList& holdings) {
    QStringList hands;
    // East (seat 1) takes places 4 to 7. A void stays as an empty piece, so each hand keeps its
    // three dots.
    for (int seat = 0; seat < 4; ++seat)
        hands << holdings.mid(seat * 4, 4).join(u'.');
    return QStringLiteral("N:") + hands.join(u' ');
}

QString PlaceholderPbnDeal() {
    return QStringLiteral("N:AKQJT98765432... .AKQJT98765432.. ..AKQJT98765432. ...AKQJT98765432");
}

bool IsCompleteDeal(const QStringList& holdings) {
    if (holdings.size() != 16)
        return false;
    QSet<QString> cards;
    for (int seat = 0; seat < 4; ++seat) {
        int count = 0;
        for (int suit = 0; suit < 4; ++suit) {
            for (const QChar rank : holdings[seat * 4 + suit]) {
                if (!kCardRanks.contains(rank))
                    return false;
                // The suit digit keeps equal ranks apart: the ace of spades is "0A", the ace of
                // hearts "1A". A card dealt twice is stored once, so the set ends below 52 even
                // when every hand counts 13.
                cards.insert(QString(QChar(u'0' + suit)) + rank);
                ++count;
            }
        }
        if (count != 13)
            return false;
    }
    return cards.size() == 52;
}

QString BoardDealer(int board) {
    static const QStringList dealers = {QStringLiteral("W"), QStringLiteral("N"),
                                        QStringLiteral("E"), QStringLiteral("S")};
    // Board 7 gives 7 % 4 = 3, "S". The added 4 keeps the index in range for a negative number
    // too.
    return dealers[((board % 4) + 4) % 4];
}

QString BoardVulnerability(int board) {
    // Board 16 (0 here) to board 15, as the duplicate rotation repeats every 16 boards.
    static const QStringList vulnerability = {
        QStringLiteral("EW"), QStringLiteral("None"), QStringLiteral("NS"),
        QStringLiteral("EW"), QStringLiteral("All"),  QStringLiteral("NS"),
        QStringLiteral("EW"), QStringLiteral("All"),  QStringLiteral("None"),
        QStringLiteral("EW"), QStringLiteral("All"),  QStringLiteral("None"),
        QStringLiteral("NS"), QStringLiteral("All"),  QStringLiteral("None"),
        QStringLiteral("NS")};
    // Board 29 gives 29 % 16 = 13, the same entry as board 13, "All".
    return vulnerability[((board % 16) + 16) % 16];
}

std::optional<DoubleDummyTable> HandEvaluationOf(db::Database& database, int16_t section,
                                                 int16_t board) {
    db::Recordset row = OpenAnalysisRow(database, section, board);
    if (row.eof())
        return std::nullopt;
    // counts[seat N E S W][strain S H D C NT]
    std::array<std::array<int, 5>, 4> counts{};
    for (int seat = 0; seat < 4; ++seat) {
        for (int strain = 0; strain < 5; ++strain) {
            const db::Value value = row[TrickField(seat, strain)];
            bool isNumber = false;
            const int count = value.variant().toInt(&isNumber);
            // One unusable count discards the whole row, so a returned table is complete and each
            // count fits a single hexadecimal digit.
            if (value.isNull() || !isNumber || count < 0 || count > 13)
                return std::nullopt;
            counts[seat][strain] = count;
        }
    }
    DoubleDummyTable result;
    // The seat and strain indexes are listed in the order of the text, not of the table: N S E W
    // and NT first. Base 16 writes 10 as "a" and 13 as "d", so the text is twenty characters long
    // and a count can be found by position.
    for (const int seat : {0, 2, 1, 3})
        for (const int strain : {4, 0, 1, 2, 3})
            result.tricks += QString::number(counts[seat][strain], 16);
    for (int seat = 0; seat < 4; ++seat)
        for (int strain = 0; strain < 5; ++strain)
            result.table[seat][strain] = QString::number(counts[seat][strain]);
    return result;
}

} // namespace tally
