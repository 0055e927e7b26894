/*
 * Turns stored board results into items for the app server and uploads them. `UploadBoardResults`
 * reads rows from the open session database, either the session's ScoreUpload rows or the
 * ReceivedData rows named by ID. Each row used becomes a ScoreRecord and then two items, one for
 * each pair, and all items go out in one call. `GetBoardResultItems` first settles which side each
 * pair played, because `NewBoardResultItem` takes the sign of the score and the share of an
 * adjusted score from that side.
 */
#include "appserver/BoardResultItems.h"

#include "appserver/basAppServerCommunicator.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionsDialog.h"
#include "platform/VbHelpers.h"
#include "platform/db/Database.h"
#include "session/DuplicateScore.h"
#include "session/MovementQueries.h"

namespace tally {

namespace {

const QString kNorthSouth = QStringLiteral("NS");
const QString kEastWest = QStringLiteral("EW");

bool isNorthSouth(const QString& direction) {
    return direction == QLatin1String("N") || direction == QLatin1String("S") ||
           direction == kNorthSouth;
}

bool isEastWest(const QString& direction) {
    return direction == QLatin1String("E") || direction == QLatin1String("W") ||
           direction == kEastWest;
}

// "40%-60%" and the like: seven characters, "0%-" from the second, "0%" at the end.
bool isAdjustedScore(const QString& remarks) {
    // Only the two tens digits are left open, so "50%-50%" passes as well as "40%-60%"; a figure
    // such as "45%" does not.
    return remarks.size() == 7 && remarks.mid(1, 3) == QLatin1String("0%-") &&
           remarks.right(2) == QLatin1String("0%");
}

QString number(int value) {
    return QString::number(value);
}

// Serves rows of both ScoreUpload and ReceivedData, so a column read here has to exist in both
// tables under the same name.
ScoreRecord recordOf(db::Recordset& row) {
    ScoreRecord record;
    record.section = row[QStringLiteral("Section")].toInt16();
    record.pairNS = row[QStringLiteral("PairNS")].toInt16();
    record.pairEW = row[QStringLiteral("PairEW")].toInt16();
    record.board = row[QStringLiteral("Board")].toInt16();
    record.round = row[QStringLiteral("Round")].toInt16();
    record.declarer = row[QStringLiteral("Declarer")].toInt16();
    record.direction = row[QStringLiteral("NS/EW")].toText();
    record.contract = row[QStringLiteral("Contract")].toText();
    record.leadCard = row[QStringLiteral("LeadCard")].toText();
    record.result = row[QStringLiteral("Result")].toText();
    record.remarks = row[QStringLiteral("Remarks")].toText();
    record.suspiciousMark = row[QStringLiteral("SuspiciousContract")].toInt16();
    return record;
}

void appendItems(db::Recordset& row, AppItemList& items) {
    items.append(GetBoardResultItems(recordOf(row)));
}

} // namespace

AppItemList GetBoardResultItems(const ScoreRecord& record) {
    const bool oneWinner = IsOneWinnerSection(record.section);
    bool swapped = false;
    // The declarer's pair number and direction show whether the pairs sat the other way round.
    // With pairNS 3, pairEW 7, declarer 3 and direction "E", pair 3 played EW, so its item gets EW
    // and that of pair 7 gets NS. Equal pair numbers cannot tell the sides apart and count as not
    // swapped.
    if (record.pairNS != record.pairEW)
        swapped = record.declarer == record.pairNS ? !isNorthSouth(record.direction)
                                                   : !isEastWest(record.direction);
    // In a one-winner section this replaces the pair's side only; the played side still goes out
    // as NS or EW.
    const QString oneWinnerSide = QStringLiteral("-");
    return {NewBoardResultItem(record, record.pairNS, oneWinner ? oneWinnerSide : kNorthSouth,
                               swapped ? kEastWest : kNorthSouth),
            NewBoardResultItem(record, record.pairEW, oneWinner ? oneWinnerSide : kEastWest,
                               swapped ? kNorthSouth : kEastWest)};
}

// Builds one pair's view of a result. The contract and remarks choose one of four forms: passed
// out, not played, adjusted score, or a contract with its tricks. The first three return early and
// set fewer fields, so a field that every form needs has to be set before the first of those
// checks.
AppItem NewBoardResultItem(const ScoreRecord& record, int16_t pair, const QString& pairSide,
                           const QString& playedSide) {
    int16_t score = ToInt16(
        Val(CalculateScore(record.contract, record.board, record.direction, record.result)));
    // The calculated score is taken as the declaring side's, so the other side gets it negated:
    // 420 with direction "N" stays 420 for NS and becomes -420 for EW. A direction that names
    // neither side leaves the sign alone.
    if ((isEastWest(record.direction) && playedSide == kNorthSouth) ||
        (isNorthSouth(record.direction) && playedSide == kEastWest))
        score = ToInt16(-double(score));

    AppItem item(AppItemKind::BoardResult);
    item.set(QStringLiteral("SectionNo"), number(record.section));
    item.set(QStringLiteral("PairNo"), number(pair));
    item.set(QStringLiteral("PairSide"), pairSide);
    item.set(QStringLiteral("BoardNo"), number(record.board));
    item.set(QStringLiteral("RoundNo"), number(record.round));
    item.set(QStringLiteral("PlayedSide"), playedSide);
    item.set(QStringLiteral("SuspiciousMark"), number(record.suspiciousMark));

    const QString fixedValue = QStringLiteral("999");
    if (record.contract == QLatin1String("PASS")) {
        item.set(QStringLiteral("ContractLevel"), QStringLiteral("P"));
        item.set(QStringLiteral("Score"), QStringLiteral("0"));
        item.set(QStringLiteral("FixedValue"), fixedValue);
        return item;
    }
    if (record.contract.isEmpty() && record.remarks == QLatin1String("Not played")) {
        item.set(QStringLiteral("ContractLevel"), QStringLiteral("NP"));
        return item;
    }
    if (record.contract.isEmpty() && isAdjustedScore(record.remarks)) {
        // The first figure belongs to NS and the second to EW: "40%-60%" gives NS "40" and so
        // "A-", EW "60" and so "A+". Any other figure goes as plain "A".
        const QString percentage =
            playedSide == kNorthSouth ? record.remarks.left(2) : record.remarks.mid(4, 2);
        item.set(QStringLiteral("ContractLevel"), percentage == QLatin1String("40")   ? "A-"
                                                  : percentage == QLatin1String("60") ? "A+"
                                                                                      : "A");
        return item;
    }
    // A played contract. A result without a contract under any other remark (an arbitral
    // score) has no form of its own and goes as level 0 without strain, doubling or tricks.
    const bool played = !record.contract.isEmpty();
    const int level = played ? int(Val(record.contract.left(1))) : 0;
    int tricks = 0;
    if (played) {
        // The result counts from the contract's target of level plus six: level 4 makes 10 with
        // "=", 11 with "+1" and 8 with "-2". After a plus sign only one digit is read.
        tricks = level + 6;
        if (record.result.startsWith(u'+'))
            tricks += int(Val(record.result.mid(1, 1)));
        else if (record.result != QLatin1String("="))
            tricks += int(Val(record.result));
    }
    // The redouble is tested first, because "xx" also contains the single "x".
    const QString doubling = record.contract.contains(QLatin1String("xx")) ? QStringLiteral("xx")
                             : record.contract.contains(u'x')              ? QStringLiteral("x")
                                                                           : QString();
    item.set(QStringLiteral("ContractLevel"), number(level));
    // The strain is read from the third character on, two characters wide to fit "NT"; for a
    // one-letter strain, as in "4 H x", the trim removes the blank that follows it.
    item.set(QStringLiteral("Strain"), record.contract.mid(2, 2).trimmed());
    item.set(QStringLiteral("Doubling"), doubling);
    item.set(QStringLiteral("DeclarerDirection"), record.direction);
    item.set(QStringLiteral("Lead"), QString(record.leadCard).replace(QLatin1String("10"), "T"));
    item.set(QStringLiteral("Tricks"), number(tricks));
    item.set(QStringLiteral("Score"), number(score));
    item.set(QStringLiteral("FixedValue"), fixedValue);
    return item;
}

BoardResultsUpload::BoardResultsUpload(basAppServerCommunicator& communicator,
                                       AppUploadServices& status)
    : m_communicator(communicator), m_status(status) {}

// Returns whether the server accepted the items, and false as well when there was nothing to send;
// `count` then tells the cases apart, being 0. Without `ids` the session's whole ScoreUpload goes;
// an empty list of IDs sends nothing. Rows named by ID are not matched against `sessionGuid`, so
// the caller must pass IDs that belong to that session.
bool BoardResultsUpload::UploadBoardResults(bool writeAppLog, bool showStatus,
                                            const QString& sessionGuid,
                                            const std::optional<QStringList>& ids, int& count) {
    const QString crLf = QStringLiteral("\r\n");
    if (showStatus)
        m_status.updateStatus(true, GetText(768) + QStringLiteral("....."), {}, false);
    db::Database& database = OpenSession.SessionDatabase;
    AppItemList items;
    if (!ids) {
        // A ScoreUpload row is tied to its session only through its section, hence the two joins.
        // Sessions whose ShowInApp is not -1 yield no rows.
        db::Recordset rows = database.openForwardOnly(
            QStringLiteral(R"(SELECT "ScoreUpload".* FROM "ScoreUpload" INNER JOIN ("Section" )"
                           R"(INNER JOIN "Session" ON "Section"."Session" = "Session"."ID") ON )"
                           R"("ScoreUpload"."Section" = "Section"."ID" WHERE )"
                           R"("Session"."ShowInApp"=-1 AND "Session"."GUID"=? )"
                           R"(ORDER BY "ScoreUpload"."ID")"),
            {sessionGuid});
        for (; !rows.eof(); rows.moveNext())
            appendItems(rows, items);
    } else {
        for (const QString& id : *ids) {
            db::Recordset row = database.openForwardOnly(
                QStringLiteral(R"(SELECT * FROM "ReceivedData" WHERE "ID"=?)"), {Val(id)});
            // An ID without a row is passed over, and the remaining IDs are still sent.
            if (row.eof())
                continue;
            // An erasure entry is no result: sent, it would reach the app as an arbitral score.
            if (row[QStringLiteral("Erased")].toBool()) {
                WriteAppLog(QStringLiteral("Board result not sent, erasure entry; GUID=%1; ID=%2")
                                .arg(sessionGuid, id));
                continue;
            }
            appendItems(row, items);
        }
    }

    bool sent = false;
    // No request is made for an empty list; the status line then reports success with its own
    // text, although the method returns false.
    if (!items.isEmpty()) {
        const AppCallResult result = m_communicator.UpdateBoardResults(
            GetClubNumber(), GetAppPassword(), sessionGuid, items);
        sent = result.accepted;
        if (showStatus)
            m_status.updateStatus(sent, GetText(sent ? 760 : 770) + crLf, {},
                                  result.programFailure);
    } else if (showStatus) {
        m_status.updateStatus(true, GetText(767) + crLf, {}, false);
    }
    // Counts items and not results: three rows used give 6. It is set whether or not the server
    // accepted them.
    count = int(items.size());
    if (writeAppLog)
        WriteAppLog(QStringLiteral("Board results uploaded; GUID=%1; colboardresults.count=%2; "
                                   "success=%3")
                        .arg(sessionGuid, QString::number(count),
                             BoolText(sent)));
    return sent;
}

} // namespace tally
