#include "database/SessionSchema.h"

#include "common/FileHelpers.h"
#include "common/Guid.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "database/DatabaseUtilities.h"
#include "database/DealRows.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/VbHelpers.h"
#include "platform/db/JetSql.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace tally {

using db::Database;
using db::FieldDef;
using db::IndexDef;
using db::TableDef;
using db::jet::quoted;

namespace {

// One field that the upgrade adds when its table lacks it, and the value every existing row
// then gets (none: the rows keep what the engine gives them).
struct FieldStep {
    QString table;
    FieldDef field;
    std::optional<QVariant> existingRows = std::nullopt;
    int position = -1;          // -1: at the end
    bool tableOptional = false; // a missing table skips the step instead of failing it
    // An expression over the row's own fields for its value, in place of existingRows.
    QString existingRowsFrom = {};
};

// Adds the field when the table lacks it, and gives the existing rows their value in the same
// transaction: a field once there is never left without it.
void AddMissingField(Database& database, const FieldStep& step) {
    if (step.tableOptional && !TableExists(database, step.table))
        return;
    const TableDef table = database.tableDef(step.table);
    if (FieldExists(table, step.field.name))
        return;
    db::Transaction transaction(database);
    database.appendField(table.name, step.field, step.position);
    const QString update =
        QStringLiteral("UPDATE %1 SET %2=").arg(quoted(table.name), quoted(step.field.name));
    if (!step.existingRowsFrom.isEmpty())
        database.execute(update + step.existingRowsFrom);
    else if (step.existingRows)
        database.execute(update + u'?', {*step.existingRows});
    transaction.commit();
}

// strID of the player lists: the player number as text.
FieldStep TextNumberStep(const QString& table) {
    FieldStep step{table, FieldDef::text("strID", 18).withDefault(QString(""))};
    step.existingRowsFrom = QStringLiteral(R"(CAST("ID" AS TEXT))");
    return step;
}

FieldDef integerDefault(const QString& name, int value) {
    return FieldDef::integer(name).withDefault(value);
}

FieldDef booleanFalse(const QString& name) {
    return FieldDef::boolean(name).withDefault(false);
}

// The steps before the player lookup list, in their order.
std::vector<FieldStep> resultAndPlayerSteps() {
    return {
        {"ReceivedData", booleanFalse("Processed1")},
        {"ReceivedData", booleanFalse("Processed2")},
        {"ReceivedData", booleanFalse("ExternalUpdate")},
        {"ReceivedData", integerDefault("SuspiciousContract", 0), 0},
        {"IntermediateData", integerDefault("SuspiciousContract", 0), 0, -1, true},
        {"RoundData", FieldDef::text("CustomBoards", 255)},
        {"Settings", integerDefault("Section", 0), 0, 0, true},
        {"Tables", integerDefault("Group", 0), 0},
        {"PlayerNumbers", FieldDef::text("Name", PlayerNameFieldSize).withDefault(QString("")),
         QString("")},
        {"PlayerNumbers", integerDefault("Round", 0), 0},
        {"PlayerNumbers", booleanFalse("Updated"), false},
        {"PlayerNumbers", booleanFalse("Processed"), false},
        {"PlayerNumbers", FieldDef::date("TimeLog")},
    };
}

std::vector<FieldStep> sectionSteps() {
    return {
        {"Section", integerDefault("EWMoveBeforePlay", 0), 0},
        // Existing sections belong to the first session, although new ones start without.
        {"Section", integerDefault("Session", 0), 1},
        {"Section", integerDefault("ScoringType", 1), 1},
        {"Section", integerDefault("Winners", 0), 0},
    };
}

// A Name field that the scoring program (or an earlier upgrade) made too narrow for an
// enciphered name would refuse such names; widening it keeps every stored name.
void WidenPlayerNameField(Database& database) {
    const TableDef players = database.tableDef(QStringLiteral("PlayerNumbers"));
    const FieldDef* name = players.field(QStringLiteral("Name"));
    if (name && name->type == db::FieldType::Text && name->textSize() < EncipheredNameMaxLength)
        database.widenTextField(players.name, name->name, PlayerNameFieldSize);
}

void AddMissingIndex(Database& database, const QString& table, const IndexDef& index) {
    if (!IndexExists(database.tableDef(table), index.name))
        database.createIndex(table, index);
}

void UpgradePlayerNames(Database& database) {
    if (!TableExists(database, QStringLiteral("PlayerNames")))
        CreatePlayerNamesTable();
    AddMissingField(database, TextNumberStep(QStringLiteral("PlayerNames")));
    AddMissingIndex(database, QStringLiteral("PlayerNames"), {"IDIndex", {"ID"}});
    AddMissingIndex(database, QStringLiteral("PlayerNames"), {"strIDIndex", {"strID"}});
}

const QStringList& handEvaluationFields() {
    static const QStringList fields =
        QStringList{QStringLiteral("Section"), QStringLiteral("Board")} + AnalysisFields();
    return fields;
}

struct SessionRow {
    int16_t id = 0;
    bool dateMissing = false;
    QString guid;
};

void RunUpgradeSteps(Database& database) {
    const std::vector<FieldStep> firstSteps = resultAndPlayerSteps();
    for (const FieldStep& step : firstSteps) {
        AddMissingField(database, step);
        if (step.table == QLatin1String("PlayerNumbers") &&
            step.field.name == QLatin1String("Name"))
            WidenPlayerNameField(database);
    }
    UpgradePlayerNames(database);
    if (!TableExists(database, QStringLiteral("HandRecord")))
        CreateHandRecordTable();
    for (const FieldStep& step : sectionSteps())
        AddMissingField(database, step);
    if (!TableExists(database, QStringLiteral("Session")))
        CreateSessionTable();
    VerifyHandEvaluationTable();
    EnsureSessionRecords();
}

} // namespace

void UpgradeSessionDatabase() {
    Database& database = OpenSession.SessionDatabase;
    // Every step looks again, under the lock, at what another instance may have done meanwhile.
    db::Transaction upgrade(database);
    try {
        RunUpgradeSteps(database);
    } catch (const TmError&) {
        try {
            upgrade.commit();
        } catch (const TmError&) {
            // Nothing of this upgrade is kept; the next open runs it all again.
        }
        throw;
    }
    upgrade.commit();
}

void CreatePlayerNamesTable() {
    OpenSession.SessionDatabase.createTable({"PlayerNames",
                                             {FieldDef::longInt("ID"), FieldDef::text("Name", 18)},
                                             {{"IDIndex", {"ID"}}}});
}

void CreateHandRecordTable() {
    TableDef table{"HandRecord", {FieldDef::integer("Section"), FieldDef::integer("Board")}, {}};
    for (const QString& field : HoldingFields())
        table.fields.push_back(FieldDef::text(field, 13));
    OpenSession.SessionDatabase.createTable(table);
}

void CreateSessionTable() {
    OpenSession.SessionDatabase.createTable(
        {"Session",
         {FieldDef::integer("ID"), FieldDef::text("Name", 40), FieldDef::date("Date"),
          FieldDef::date("Time"), FieldDef::text("GUID", 80), integerDefault("Status", 0),
          FieldDef::boolean("ShowInApp")},
         {{"IDsession", {"ID"}, true}}});
}

void VerifyHandEvaluationTable() {
    Database& database = OpenSession.SessionDatabase;
    if (const auto existing = database.findTableDef(QStringLiteral("HandEvaluation"))) {
        if (existing->fields.size() == size_t(handEvaluationFields().size()))
            return;
        database.deleteTable(existing->name);
    }
    TableDef table{"HandEvaluation", {}, {{"IDIndex", {"Section", "Board"}, true, true}}};
    for (const QString& name : handEvaluationFields())
        table.fields.push_back(FieldDef::integer(name));
    database.createTable(table);
}

void EnsureSessionRecords() {
    Database& database = OpenSession.SessionDatabase;
    // Two instances must not both find no session and add one.
    db::Transaction transaction(database);
    const QDateTime now = Clock::current().now();
    const double today = DateSerialOf(now.date());

    std::vector<SessionRow> sessions;
    {
        db::Recordset rows = database.openForwardOnly(
            QStringLiteral(R"(SELECT "ID", "Date", "GUID" FROM "Session" ORDER BY "ID")"));
        for (; !rows.eof(); rows.moveNext())
            sessions.push_back({rows[QStringLiteral("ID")].toInt16(),
                                rows[QStringLiteral("Date")].isNull(),
                                rows[QStringLiteral("GUID")].toText()});
    }

    int16_t sessionNumber = 1;
    if (!sessions.empty()) {
        for (const SessionRow& session : sessions) {
            if (session.dateMissing)
                database.execute(QStringLiteral(R"(UPDATE "Session" SET "Date"=? WHERE "ID"=?)"),
                                 {today, session.id});
            if (!IsValidGUID(session.guid))
                database.execute(QStringLiteral(R"(UPDATE "Session" SET "GUID"=? WHERE "ID"=?)"),
                                 {CreateGUID(), session.id});
        }
        sessionNumber = sessions.back().id;
    } else {
        // A game name longer than the field would refuse the row, and with it every open of
        // the file: the name is cut to the field's size.
        QString gameName = GetGameName();
        const db::TableDef sessionTable = database.tableDef(QStringLiteral("Session"));
        if (const db::FieldDef* nameField = sessionTable.field(QStringLiteral("Name"));
            nameField && nameField->size > 0)
            gameName = gameName.left(nameField->size);
        database.execute(
            QStringLiteral(R"(INSERT INTO "Session" ("ID", "Name", "Date", "Time",
                                            "GUID", "Status", "ShowInApp")
                                            VALUES (1, ?, ?, ?, ?, 0, ?))"),
            {gameName, today, ToDateSerial(now) - today, CreateGUID(), GetAppPublication()});
        database.execute(QStringLiteral(R"(UPDATE "Section" SET "Session"=1)"));
    }

    std::vector<int16_t> orphans;
    {
        db::Recordset rows = database.openForwardOnly(QStringLiteral(
            R"(SELECT "Section"."ID" FROM "Section" LEFT JOIN "Session"
               ON "Section"."Session"="Session"."ID" WHERE "Session"."ID" IS NULL)"));
        for (; !rows.eof(); rows.moveNext())
            orphans.push_back(rows[0].toInt16());
    }
    for (const int16_t section : orphans)
        database.execute(QStringLiteral(R"(UPDATE "Section" SET "Session"=? WHERE "ID"=?)"),
                         {sessionNumber, section});
    transaction.commit();
}

void VerifyTMPlayerDBFile() {
    QString path;
    try {
        path = JoinPath(GetTMPlayerDBLocation(), QStringLiteral("\\TMPlayerDB.mdb"));
    } catch (const TmError&) {
        return; // no data folder, which the start says: no lookup file in it to check
    }
    if (!DoesFileExist(path))
        return;
    // The name is the program's own: a link there, or a file with other names, may reach a file
    // that is no lookup of the user's (the session, another user's file), which the check would
    // open for writing and give an index. Such a name is left as it is.
    if (const auto refused = CheckOwnFileName(path)) {
        WriteLogLine(QStringLiteral("\\ErrLog.log"),
                     QStringLiteral("Proc=VerifyTMPlayerDBFile; ErrNr=%1; ErrDesc=%2 is not "
                                    "checked: %3")
                         .arg(refused->errorNumber())
                         .arg(path, refused->reason()));
        return;
    }
    try {
        Database lookup = Database::openUnlessHeld(path);
        const QString table = QStringLiteral("PlayerNameDatabase");
        AddMissingField(lookup, TextNumberStep(table));
        AddMissingIndex(lookup, table, {"strIDIndex", {"strID"}, true});
    } catch (const TmError& error) {
        WriteLogLine(QStringLiteral("\\ErrLog.log"),
                     QStringLiteral("Proc=VerifyTMPlayerDBFile; ErrNr=%1; ErrDesc=%2")
                         .arg(error.number())
                         .arg(error.description()));
    }
}

} // namespace tally
