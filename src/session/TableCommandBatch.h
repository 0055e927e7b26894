#pragma once

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "session/OwedStationCommands.h"
#include "session/SectionTable.h"

#include <QString>
#include <functional>
#include <vector>

namespace tally {

// A director's action on several tables that changes both their Tables rows and the base
// station (load, delete, log off). The rows and the commands they owe are written first, all in
// one transaction: another program's lock refuses the whole action before the base station
// hears anything. Then the caller sends each table's command and says what it came to: a table
// the base station took keeps its row; one it refused, or that was never sent, gets its row back
// as it was; one whose command got no answer keeps its row and its command owed, which the
// housekeeping sends again. finish() makes those corrections in one transaction too. What a
// command came to is TableCommandSent's reading of its answer.

class TableCommandBatch {
public:
    // Writes the row the recordset stands on; may fill in what the command carries.
    using WriteRow = std::function<void(db::Recordset& row, OwedTableCommand& command)>;

    explicit TableCommandBatch(db::Database& database);

    // Inside the caller's transaction: writes the table's row and records the command it owes.
    // False, with nothing written, for a table without a row.
    bool stage(const TableKey<SectionId>& key, OwedTableCommand command, const WriteRow& write);

    // After the commit, for a staged table: what sending its command came to. A table left
    // unsaid was never sent.
    void settle(const TableKey<SectionId>& key, OwedSent sent);

    // Puts back the rows of the tables the base station did not take and strikes off every
    // command not owed still, in one transaction; then says in the report, under the caption
    // `captionText`, which tables wait for the base station and which were not sent. A session
    // that refuses the corrections is said too: the commands stay owed and bring the base station
    // to the rows. Whether the base station took every table's command.
    bool finish(int captionText, QString& report);

private:
    struct Staged {
        TableKey<SectionId> key;
        OwedTableCommand command;
        // The fields the action writes, as they were.
        std::vector<std::pair<QString, QVariant>> before;
        bool sent = false;
        OwedSent outcome = OwedSent::Refused;
    };

    db::Database& m_database;
    OwedStationCommands m_owed;
    std::vector<Staged> m_staged;
};

} // namespace tally
