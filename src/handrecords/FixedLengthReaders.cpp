#include "handrecords/FixedLengthReaders.h"

#include "handrecords/ImportHelpers.h"
#include "platform/Error.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <array>

namespace tally {

namespace {

constexpr int kDupRecord = 156;
constexpr int kShortRecord = 128;
constexpr int kHandLength = 17;
const QString kRanks = QStringLiteral("AKQJT98765432");

using Holdings = QStringList; // seat by seat, spades to clubs

// The four holdings of a hand written as suit markers (6 spades, 3 hearts, 4 diamonds,
// 5 clubs) each followed by its cards. A marker out of order raises the error.
std::array<QString, 4> SplitHand(const QString& hand) {
    const std::array<qsizetype, 4> markers{hand.indexOf(QChar(6)), hand.indexOf(QChar(3)),
                                           hand.indexOf(QChar(4)), hand.indexOf(QChar(5))};
    std::array<QString, 4> suits;
    for (size_t suit = 0; suit < 4; ++suit) {
        const qsizetype from = markers[suit] + 1;
        const qsizetype count = suit < 3 ? markers[suit + 1] - from : hand.size() - from;
        if (count < 0)
            throw TmError(ErrorNumber::InvalidArgument,
                          QStringLiteral("Invalid procedure call or argument: a suit marker is "
                                         "missing or out of order"));
        suits[suit] = hand.mid(from, count);
    }
    return suits;
}

Holdings HandsAt(const QString& record, qsizetype first) {
    Holdings holdings(16);
    for (qsizetype seat = 0; seat < 4; ++seat) {
        const std::array<QString, 4> suits =
            SplitHand(record.mid(first + seat * kHandLength, kHandLength));
        for (size_t suit = 0; suit < 4; ++suit)
            holdings[seat * 4 + qsizetype(suit)] = suits[suit];
    }
    return holdings;
}

// The common frame: every whole record of the file in order, each stored at once inside the
// section's transaction, whatever its unread fields hold (fillers of zero bytes, for one). A
// short last piece, such as a DOS end-of-file byte or a record cut off, is named in a message
// once the file is stored.
bool ImportRecords(
    int section, const QString& path, int recordLength, bool rethrow,
    const std::function<Holdings(const QString& record, int position, int& board)>& takeApart) {
    qsizetype records = 0;
    qsizetype rest = 0;
    const bool stored =
        SectionImport(section, path)
            .run(
                [&](db::Database& session, QString& where) {
                    const QByteArray bytes = ReadByteArray(path);
                    records = bytes.size() / recordLength;
                    rest = bytes.size() % recordLength;
                    int board = 0;
                    for (int position = 1; position <= records; ++position) {
                        const QString record = ByteArrayToString(
                            bytes.mid(qsizetype(position - 1) * recordLength, recordLength));
                        where = QStringLiteral("record ") + QString::number(position);
                        const Holdings holdings = takeApart(record, position, board);
                        StoreHandRecord(session, section, board, holdings);
                    }
                    return true;
                },
                rethrow);
    if (stored && rest > 0) {
        LeftOutList notRead;
        notRead.add(QStringLiteral("record ") + QString::number(records + 1),
                    QStringLiteral("%1 at the end, fewer than a record's %2, not read")
                        .arg(Counted(rest, QStringLiteral("byte")))
                        .arg(recordLength));
        MsgBox(LeftOutList::heading(path, section, Counted(records, QStringLiteral("deal")),
                                    Counted(rest, QStringLiteral("byte"))) +
                   notRead.text(),
               PromptButtons::Ok, PromptIcon::Exclamation);
    }
    return stored;
}

// A BRI card number: two characters read as a whole number, blanks around the digits allowed.
int CardNumber(const QString& group) {
    const QString digits = group.trimmed();
    bool ok = !digits.isEmpty();
    for (const QChar c : digits)
        ok = ok && c.isDigit() && c.unicode() < 128;
    if (!ok)
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("Type mismatch: card number \"") + group + QLatin1Char('"'));
    const int number = digits.toInt();
    if (number < 1 || number > 53)
        throw TmError(ErrorNumber::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range: card number ") + digits);
    return number;
}

Holdings BriDeal(const QString& record) {
    std::array<int, 54> holder;
    holder.fill(3); // West holds every card the lists do not name
    const QStringList groups = SplitString(record.left(78), 2);
    for (int seat = 0; seat < 3; ++seat)
        for (int card = 0; card < 13; ++card)
            holder[size_t(CardNumber(groups.value(seat * 13 + card)))] = seat;
    Holdings holdings(16);
    for (int seat = 0; seat < 4; ++seat)
        for (int suit = 0; suit < 4; ++suit)
            for (int rank = 0; rank < 13; ++rank)
                if (holder[size_t(suit * 13 + rank + 1)] == seat)
                    holdings[seat * 4 + suit] += kRanks.at(rank);
    return holdings;
}

} // namespace

bool ImportDUPFile(int section, const QString& path) {
    return ImportRecords(section, path, kDupRecord, true,
                         [](const QString& record, int, int& board) {
                             if (board == 0)
                                 board = ToInt32(Val(record.mid(148, 3)) - 1);
                             ++board;
                             return HandsAt(record, 78);
                         });
}

bool ImportBRIFile(int section, const QString& path) {
    return ImportRecords(section, path, kShortRecord, false,
                         [](const QString& record, int position, int& board) {
                             board = position;
                             return BriDeal(record);
                         });
}

bool ImportDGEFile(int section, const QString& path) {
    return ImportRecords(section, path, kShortRecord, false,
                         [](const QString& record, int position, int& board) {
                             board = position;
                             return HandsAt(record, 0);
                         });
}

} // namespace tally
