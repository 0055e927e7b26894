#include "session/intake/SessionStatus.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "database/DatabaseUtilities.h"
#include "database/ServedTables.h"
#include "database/SessionHandle.h"
#include "session/RequiredValue.h"
#include "platform/Error.h"
#include "platform/SettingsStore.h"
#include "session/intake/PendingRecord.h"

#include <QCryptographicHash>
#include <array>
#include <optional>
#include <limits>

namespace tally {

namespace {

const QString kStatusProperty = QStringLiteral("SessionStatus");
constexpr int kTextPropertyType = 10;

// The close requests obeyed without being cleared, by session file and computer.
const QString kObeyedRequests = QStringLiteral("ObeyedCloseRequests");

QString obeyedRequestKey() {
    const QByteArray file = OpenSession.SessionDatabase.name().toUtf8() + '|' +
                            QByteArray::number(OpenSession.ThisClientID);
    return QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Sha256).toHex());
}

// Clears the close request in the row; what the file refuses reaches the caller, the row left
// as it was.
void clearRequest(db::Recordset& clients, const QString& field) {
    try {
        clients.edit();
        clients.set(field, false);
        clients.update();
    } catch (const TmError&) {
        try {
            if (clients.editMode() != db::EditMode::None)
                clients.cancelUpdate();
        } catch (const TmError&) {
            // The row is left as it was either way.
        }
        throw;
    }
}

QString sessionEndProperty() {
    return InstancePropertyName(QStringLiteral("SessionEndOwed"));
}

// What the counted log states say.
enum LogStates {
    AllOn,  // one state, logged on
    AllOff, // one state, anything but logged on
    Mixed,  // several states, or no table counted at all
    LogStateCount
};

// The new status by the old one (0 to 4, then any other value) and the log states.
constexpr std::array<std::array<int16_t, LogStateCount>, 6> kTransitions = {{
    {2, 4, 1},
    {2, 0, 1},
    {2, 4, 3},
    {2, 4, 3},
    {2, 4, 3},
    {2, 4, 0},
}};

int16_t storedStatus() {
    const QVariant value = GetDatabaseProperty(OpenSession.SessionDatabase, kStatusProperty);
    bool number = false;
    const int status = value.toInt(&number);
    if (!number || status < std::numeric_limits<int16_t>::min() ||
        status > std::numeric_limits<int16_t>::max())
        return SessionStatusValue::NotStarted;
    return int16_t(status);
}

LogStates countedLogStates() {
    QString sql =
        QStringLiteral(R"(SELECT "LogOnOff" FROM "Tables" GROUP BY "LogOnOff", "ComputerID")");
    db::Params params;
    sql += ConditionClause(QStringLiteral("HAVING"),
                           OwnTablesCondition(QStringLiteral(R"("ComputerID")")), params);
    db::Recordset states = OpenSession.SessionDatabase.openForwardOnly(sql, params);
    if (states.eof())
        return Mixed;
    const bool loggedOn = states[0].toInt16() == 1;
    states.moveNext();
    if (!states.eof())
        return Mixed;
    return loggedOn ? AllOn : AllOff;
}

} // namespace

void UpdateSessionStatus(bool& sessionFinished) {
    const int16_t old = storedStatus();
    const size_t row = old >= 0 && old < 5 ? size_t(old) : 5;
    const int16_t status = kTransitions[row][countedLogStates()];
    OpenSession.SessionDatabase.setProperty(kStatusProperty, status);
    sessionFinished = status == SessionStatusValue::Finished;
}

bool IsSessionFinished() {
    return storedStatus() == SessionStatusValue::Finished;
}

void OweSessionEnd() {
    db::Database& database = OpenSession.SessionDatabase;
    const QString name = sessionEndProperty();
    if (database.property(name))
        database.setProperty(name, QStringLiteral("1"));
    else
        database.appendProperty({name, kTextPropertyType, QStringLiteral("1")});
}

bool IsSessionEndOwed() {
    try {
        const std::optional<db::Property> owed =
            OpenSession.SessionDatabase.property(sessionEndProperty());
        return owed && owed->value.toString() == u"1" && IsSessionFinished();
    } catch (const TmError&) {
        return false;
    }
}

void SessionEndActedOn() {
    try {
        db::Database& database = OpenSession.SessionDatabase;
        const QString name = sessionEndProperty();
        if (const std::optional<db::Property> owed = database.property(name);
            owed && !owed->value.toString().isEmpty())
            database.setProperty(name, QString());
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("The end of the session acted on"), error));
    }
}

void GetShutDownRequest(bool& autoShutDown, bool& shutDownNow) {
    db::Database& database = OpenSession.SessionDatabase;
    autoShutDown = GetShutDown();
    const QString settings = QStringLiteral("Settings");
    const QString autoShutDownField = QStringLiteral("AutoShutDownTPC");
    if (TableExists(database, settings) &&
        FieldExists(database.tableDef(settings), autoShutDownField)) {
        db::Recordset rows =
            database.openForwardOnly(QStringLiteral(R"(SELECT "AutoShutDownTPC" FROM "Settings")"));
        if (!rows.eof())
            autoShutDown = Required(rows[0], autoShutDownField).toBool();
    }

    const QString requestField = QStringLiteral("ShutDownTPCNow");
    if (!FieldExists(database.tableDef(QStringLiteral("Clients")), requestField))
        return;
    db::Recordset clients = database.openDynaset(db::TableRows{
        QStringLiteral("Clients"), QStringLiteral(R"("ID"=?)"), {OpenSession.ThisClientID}});
    if (clients.eof())
        return;
    const bool requested = Required(clients[requestField], requestField).toBool();
    const QString obeyedKey = obeyedRequestKey();
    const bool obeyedBefore = SettingsStore::contains(kSettingsApp, kObeyedRequests, obeyedKey);
    if (!requested) {
        // A later request is a new one.
        if (obeyedBefore)
            SettingsStore::remove(kSettingsApp, kObeyedRequests, obeyedKey);
        shutDownNow = false;
        return;
    }
    std::optional<TmError> refused;
    try {
        // Another program's lock is not waited for on the window's thread: the request is
        // obeyed all the same, and remembered as obeyed.
        const db::LockWait::Limit noWait(database, 0);
        clearRequest(clients, requestField);
    } catch (const TmError& error) {
        refused = error;
    }
    if (obeyedBefore) {
        // Obeyed by an earlier run that could not clear it: not a request of this run.
        if (!refused)
            SettingsStore::remove(kSettingsApp, kObeyedRequests, obeyedKey);
        shutDownNow = false;
        return;
    }
    if (refused) {
        // Remembered before it is obeyed: a store that cannot remember it raises, and the
        // request waits for the next call rather than close the next start too.
        SettingsStore::save(kSettingsApp, kObeyedRequests, obeyedKey, database.name());
        WriteErrorLog(ErrorLogText(QStringLiteral("The close request of this computer in ") +
                                       database.name() +
                                       QStringLiteral(" could not be cleared; it is obeyed now "
                                                      "and not again at the next start"),
                                   *refused));
    }
    shutDownNow = true;
}

} // namespace tally
