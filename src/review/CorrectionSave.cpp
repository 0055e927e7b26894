#include "review/CorrectionSave.h"

#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "review/BoardContext.h"
#include "session/ReceivedResults.h"
#include "session/ResultsStamp.h"

namespace tally {

namespace {

const std::array<const char*, 5> kProcessedColumns = {"Processed", "Processed1", "Processed2",
                                                      "Processed3", "Processed4"};

} // namespace

std::optional<CorrectedRow> SaveCorrection(const CorrectionRecord& record) {
    db::Database& database = Session.SessionDatabase;
    const db::TableDef table = database.tableDef(QStringLiteral("ReceivedData"));
    db::Transaction transaction(database);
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
    for (size_t i = 0; i < kProcessedColumns.size(); ++i) {
        const QString column = QLatin1String(kProcessedColumns[i]);
        if (FieldExists(table, column))
            row.set(column, record.processed[i]);
    }
    if (mark)
        row.set(QStringLiteral("SuspiciousContract"), *mark);
    row.update();
    row.close();

    UpdateResultsStamp();
    transaction.commit();
    return place;
}

} // namespace tally
