/*
 * Writes one result as a row of ReceivedData or IntermediateData in the open session database, and
 * words a result for the program log. Both store functions choose a mark column from the state of
 * the running process, then share one insert routine that builds its statement from parallel lists
 * of columns and values. The database and the running session's state are shared globals, so a
 * session must be open before a result is stored.
 */
#include "session/ReceivedResults.h"

#include "common/ProgramState.h"
#include "common/ScoreNotation.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "platform/VbHelpers.h"
#include "session/LiveSessionState.h"

#include <QStringList>

namespace tally {

namespace {

const QString kReceivedData = QStringLiteral("ReceivedData");
const QString kIntermediateData = QStringLiteral("IntermediateData");

// The column that marks a new row, empty for none. The partner instance forwards the rows the
// other one marked; a process that is both, or neither, marks nothing.
QString markColumn(bool externalUpdate) {
    if (externalUpdate)
        return QStringLiteral("ExternalUpdate");
    // The two flags count as a pair: when they are equal, both set or both clear, neither test
    // below holds and the empty name is returned.
    const bool startedPartner = RunningSession.ConcurrentInstanceStarted;
    const bool isPartner = ProgramStatus.ConcurrentInstanceMode;
    if (startedPartner && !isPartner)
        return QStringLiteral("Processed1");
    if (isPartner && !startedPartner)
        return QStringLiteral("Processed2");
    return {};
}

void insertResult(const QString& table, const ReceivedResult& result, const QString& mark) {
    // The order must match that of the values below, because the statement binds by position. A
    // column added here needs its value at the same place in the other list.
    QStringList columns = {"Section",  "Table",    "Round",    "Board",
                           "PairNS",   "PairEW",   "Contract", "Result",
                           "LeadCard", "Declarer", "NS/EW",    "Remarks",
                           "Erased",   "DateLog",  "TimeLog",  "SuspiciousContract"};
    db::Params values = {result.Section.value,
                         result.Table,
                         result.Round,
                         result.Board,
                         result.PairNS,
                         result.PairEW,
                         result.Contract,
                         result.Result,
                         result.LeadCard,
                         result.Declarer,
                         result.Direction,
                         result.Remarks,
                         result.Erased,
                         qint64(DateSerialOf(result.DateLog)),
                         StoredTimeOfDay(result.TimeLog),
                         0};
    if (!mark.isEmpty()) {
        columns.append(mark);
        values.append(true);
    }
    // Names such as NS/EW are valid in SQL only when quoted. This comes after the mark is appended
    // so that the mark is quoted too.
    for (QString& column : columns)
        column = u'"' + column + u'"';
    // One placeholder is made for each column: 16 for an unmarked row, 17 for a marked one.
    OpenSession.SessionDatabase.execute(
        QStringLiteral(R"(INSERT INTO "%1" (%2) VALUES (%3))")
            .arg(table, columns.join(QStringLiteral(", ")),
                 QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
        values);
}

} // namespace

QString ResultLogText(const ReceivedResult& r) {
    return RunningSession.SectionTable[r.Section].Letter + QString::number(r.Table) +
           QStringLiteral(", ") + QString::number(r.PairNS) + u'-' + QString::number(r.PairEW) +
           QStringLiteral(", ") + GetText(419) + u' ' + QString::number(r.Round) +
           QStringLiteral(", ") + GetText(421) + u' ' + QString::number(r.Board) +
           QStringLiteral(", ") + ContractToLocal(r.Contract) + u' ' +
           ResultToDisplayNotation(r.Result, r.Contract) + u' ' + GetText(422) + u' ' +
           QString::number(r.Declarer) + u' ' + DirectionToLocal(r.Direction);
}

double StoredTimeOfDay(const QTime& time) {
    // The narrowing to float loses digits on purpose of the stored form, and the text step then
    // fixes seven of them. 06:00 is 21600000 ms and gives 0.25; an invalid time counts as 0 ms and
    // gives 0.
    const float fraction = float(double(time.msecsSinceStartOfDay()) / 86400000.0);
    return QString::number(double(fraction), 'g', 7).toDouble();
}

int32_t StoreReceivedResult(const ReceivedResult& result, bool externalUpdate) {
    insertResult(kReceivedData, result, markColumn(externalUpdate));
    // Read directly after the insert on the same database object, since a further insert would
    // replace this ID.
    return int32_t(OpenSession.SessionDatabase.lastInsertId());
}

bool StoreIntermediateResult(const ReceivedResult& result) {
    db::Database& database = OpenSession.SessionDatabase;
    if (!TableExists(database, kIntermediateData))
        return false;
    // The scoring program's IntermediateData has no columns for the concurrent instance, and
    // nothing forwards intermediate results: without the column the row goes unmarked.
    QString mark = markColumn(false);
    // The table definition is looked at only when there is a mark to place, so an unmarked row
    // needs no column check.
    if (!mark.isEmpty() && !FieldExists(database.tableDef(kIntermediateData), mark))
        mark.clear();
    insertResult(kIntermediateData, result, mark);
    return true;
}

} // namespace tally
