/*
 * Turns the record's current row into the plain values of one result, each field looked up by its
 * column name; a null number, date or time becomes an empty optional.
 */
#include "review/StoredResultRow.h"

#include "platform/db/Recordset.h"

namespace tally {

namespace {

// Keeps null apart from a stored 0: null gives an empty optional, 0 an optional that holds 0.
std::optional<int16_t> storedNumber(const db::Value& value) {
    return value.isNull() ? std::nullopt : std::optional<int16_t>(value.toInt16());
}

} // namespace

// The caller supplies the letter and must have the record on a row, since its end is not tested
// here.
ResultRowValues StoredResultValues(const db::Recordset& row, const QString& sectionLetter) {
    // Of DateLog just the date part is kept below, of TimeLog just the time part.
    const db::Value date = row["DateLog"];
    const db::Value time = row["TimeLog"];
    return {.id = row["ID"].toInt32(),
            .section = sectionLetter,
            .table = storedNumber(row["Table"]),
            .round = storedNumber(row["Round"]),
            .board = storedNumber(row["Board"]),
            .pairNS = storedNumber(row["PairNS"]),
            .pairEW = storedNumber(row["PairEW"]),
            .declarer = storedNumber(row["Declarer"]),
            .direction = row["NS/EW"].toText(),
            .contract = row["Contract"].toText(),
            .result = row["Result"].toText(),
            .leadCard = row["LeadCard"].toText(),
            .remarks = row["Remarks"].toText(),
            .date = date.isNull() ? std::nullopt : std::optional(date.toDateTime().date()),
            .time = time.isNull() ? std::nullopt : std::optional(time.toDateTime().time()),
            .processed = row["Processed"].toBool(),
            .erased = row["Erased"].toBool()};
}

} // namespace tally
