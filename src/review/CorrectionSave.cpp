#include "review/CorrectionSave.h"

#include "common/MainWindowStatus.h"
#include "common/ProgramState.h"
#include "common/ScoreNotation.h"
#include "common/Texts.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "platform/LongStep.h"
#include "platform/VbHelpers.h"
#include "platform/db/Database.h"
#include "review/BoardContext.h"
#include "review/StoredResultRow.h"
#include "session/LiveSessionState.h"
#include "session/ReceivedResults.h"
#include "session/ResultsStamp.h"

#include <QSet>
#include <optional>

namespace tally {

namespace {

// Processed to Processed4, then Erased, which a correction shows and never writes.
const std::array<const char*, 6> kFlagColumns = {"Processed",  "Processed1", "Processed2",
                                                 "Processed3", "Processed4", "Erased"};
constexpr size_t kProcessedColumns = 5;
// The director asked for the save and waits for it: it may outwait a short write of the scoring
// program, far longer than a read pass does, but not for as long as any write.
constexpr int kSaveLockWaitMs = 5000;

QSet<QString> fieldNames(const db::Recordset& rows) {
    QSet<QString> names;
    for (int i = 0; i < rows.fieldCount(); ++i)
        names.insert(rows.fieldName(i));
    return names;
}

// A pair or declarer number as the numeric column takes it: a text that is not a number is
// refused (type mismatch) rather than stored.
int16_t storedNumber(const QString& text) {
    return ToInt16(NumberFromText(text));
}

} // namespace

std::optional<StoredCorrection> LoadCorrection(int32_t id) {
    db::Recordset row = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT s."Letter", rd.* FROM "Section" s INNER JOIN "ReceivedData")"
                       R"( rd ON s."ID"=rd."Section" WHERE rd."ID"=?)"),
        {id});
    if (row.eof())
        return std::nullopt;
    StoredCorrection stored;
    const QStringList texts = ResultRowTexts(StoredResultValues(row, row["Letter"].toText()));
    for (int box = SectionBox; box <= TimeBox; ++box)
        stored.boxes[size_t(box)] = texts[ListColumnOfBox(DetailBox(box))];
    // The scoring program's file may lack Processed3 and Processed4: such a flag reads false.
    const QSet<QString> fields = fieldNames(row);
    for (size_t i = 0; i < kFlagColumns.size(); ++i) {
        const QString column = QLatin1String(kFlagColumns[i]);
        stored.flags[i] = fields.contains(column) && row[column].toBool();
    }
    stored.mark = fields.contains(QStringLiteral("SuspiciousContract"))
                      ? row["SuspiciousContract"].toInt16()
                      : 0;

    stored.place = {row["Section"].toInt16(), row["Table"].toInt16(), row["Round"].toInt16(),
                    row["Board"].toInt16()};
    return stored;
}

CorrectionRecord CorrectionFromEntries(int32_t id, const CorrectionEntries& entries,
                                       const std::array<bool, 5>& processed,
                                       std::optional<bool> contractValid, const QDateTime& when) {
    CorrectionRecord record;
    record.id = id;
    record.pairNS = storedNumber(entries.pairNS);
    record.pairEW = storedNumber(entries.pairEW);
    record.declarer = storedNumber(entries.declarer);
    record.direction = DirectionToEnglish(entries.direction);
    record.contract = ContractToEnglish(entries.contract);
    record.result = ResultToRelativeNotation(entries.result, record.contract);
    record.leadCard = CardToEnglish(entries.lead);
    record.remarks = SpecialResultToEnglish(entries.remarks);
    record.processed = processed;
    // The partner instance forwards the row to its own base station.
    if (RunningSession.ConcurrentInstanceStarted)
        record.processed[1] = true;
    if (ProgramStatus.ConcurrentInstanceMode)
        record.processed[2] = true;
    record.contractValid = contractValid;
    record.when = when;
    return record;
}

std::optional<CorrectedRow> SaveCorrection(const CorrectionRecord& record) {
    // The save may wait for the scoring program's lock on the session: no tick reads, and no
    // close ends the program, in the middle of it.
    const LongStep step(StepKind::CorrectionSave);
    db::Database& database = OpenSession.SessionDatabase;
    const db::LockWait::Limit lockWait(database, kSaveLockWaitMs);
    const db::TableDef table = database.tableDef(QStringLiteral("ReceivedData"));
    std::optional<db::Transaction> transaction;
    {
        // The transaction's begin waits for another program's write lock as any statement of the
        // window does, but for the whole of kSaveLockWaitMs, and the director sees why the save
        // waits in the status line. Raises 3218 when the lock outlasts the wait.
        const db::LockWait::Uncapped wholeLimit;
        LockWaitInStatusLine statusLine;
        const db::LockWait::Display::ScopedInstall shownInStatusLine(statusLine);
        transaction.emplace(database);
    }
    db::Recordset row = database.openDynaset(
        db::TableRows{QStringLiteral("ReceivedData"), QStringLiteral(R"("ID"=?)"), {record.id}});
    if (row.eof())
        return std::nullopt;
    const CorrectedRow place{row["Section"].toInt16(), row["Table"].toInt16(),
                             row["Round"].toInt16(), row["Board"].toInt16()};

    std::optional<int16_t> mark;
    if (record.contractValid) {
        const int16_t stored = row["SuspiciousContract"].toInt16();
        if (stored == 1 && *record.contractValid) {
            mark = 2;
            // Before the row changes: its twins hold what it holds as stored.
            ValidateMatchingResults(record.id);
        } else if (stored == 2 && !*record.contractValid) {
            mark = 1;
        }
    }

    row.edit();
    row.set(QStringLiteral("PairNS"), record.pairNS);
    row.set(QStringLiteral("PairEW"), record.pairEW);
    row.set(QStringLiteral("Declarer"), record.declarer);
    row.set(QStringLiteral("NS/EW"), record.direction);
    row.set(QStringLiteral("Contract"), record.contract);
    row.set(QStringLiteral("Result"), record.result);
    row.set(QStringLiteral("LeadCard"), record.leadCard);
    row.set(QStringLiteral("Remarks"), record.remarks);
    row.set(QStringLiteral("DateLog"), record.when.date());
    row.set(QStringLiteral("TimeLog"), StoredTimeOfDay(record.when.time()));
    for (size_t i = 0; i < kProcessedColumns; ++i) {
        const QString column = QLatin1String(kFlagColumns[i]);
        if (FieldExists(table, column))
            row.set(column, record.processed[i]);
    }
    if (mark)
        row.set(QStringLiteral("SuspiciousContract"), *mark);
    row.update();
    row.close();

    UpdateResultsStamp();
    transaction->commit();
    return place;
}

} // namespace tally
