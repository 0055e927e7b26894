#include "appserver/AppUploadStore.h"

#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <algorithm>

namespace tally {

namespace {

const QString kUploads = QStringLiteral("AppUploads");
const QString kMarks = QStringLiteral("AppResultMarks");
const QString kCollected = QStringLiteral("AppCollectedItems");

db::TableDef uploadsTable() {
    using db::FieldDef;
    return {kUploads,
            {FieldDef::autoNumber("ID"), FieldDef::date("Added"), FieldDef::memo("SessionFile"),
             FieldDef::integer("Instance"), FieldDef::integer("Queue"),
             FieldDef::memo("SessionGUID"), FieldDef::of("Items", db::FieldType::LongBinary),
             FieldDef::memo("SessionIdentity")},
            {}};
}

db::TableDef marksTable() {
    using db::FieldDef;
    return {kMarks,
            {FieldDef::memo("SessionFile"), FieldDef::integer("Instance"),
             FieldDef::of("LastResultID", db::FieldType::Long), FieldDef::memo("SessionIdentity")},
            {}};
}

db::TableDef collectedTable() {
    using db::FieldDef;
    return {kCollected,
            {FieldDef::autoNumber("ID"), FieldDef::date("Added"), FieldDef::memo("SessionFile"),
             FieldDef::memo("SessionIdentity"), FieldDef::integer("Instance"),
             FieldDef::of("Items", db::FieldType::LongBinary)},
            {}};
}

// The rows of one session and instance. The path is compared as the file system compares it,
// whatever the column's own rule; the identity is a GUID, whose letters' case means nothing.
const QString kThisSession =
    QStringLiteral(R"("SessionFile"=? COLLATE BINARY AND "SessionIdentity"=? AND "Instance"=?)");
// The rows a store made before the identity keyed it left for this path and instance.
const QString kUnkeyed = QStringLiteral(
    R"("SessionFile"=? COLLATE BINARY AND "SessionIdentity" IS NULL AND "Instance"=?)");

// A queue number as stored: a whole number that fits the field; an empty field is none.
int queueOf(const db::Value& value) {
    if (value.isNull())
        throw TmError(ErrorNumber::InvalidArgument, QStringLiteral("the queue is empty"));
    return value.toInt16();
}

} // namespace

QString AppUploadStore::defaultPath() {
    return GetDataFolder() + QStringLiteral("AppUploads.db");
}

AppUploadStore AppUploadStore::open(const UploadSessionKey& session, int instance,
                                    const QString& path) {
    // The entries hold player names and results: the user's alone, like the dead letters.
    db::Database database =
        db::openPrivateStore(path, {uploadsTable(), marksTable(), collectedTable()});
    AppUploadStore store(std::move(database), QFileInfo(session.file).absoluteFilePath(),
                         session.guids.value(0), instance);
    store.takeOverUnkeyedEntries(session.guids);
    return store;
}

AppUploadStore::AppUploadStore(db::Database database, QString sessionFile, QString sessionIdentity,
                               int instance)
    : m_database(std::move(database)), m_sessionFile(std::move(sessionFile)),
      m_sessionIdentity(std::move(sessionIdentity)), m_instance(instance) {}

db::Params AppUploadStore::key() const {
    return {m_sessionFile, m_sessionIdentity, m_instance};
}

void AppUploadStore::takeOverUnkeyedEntries(const QStringList& sessionGuids) {
    if (sessionGuids.isEmpty())
        return;
    // One placeholder a GUID; the GUIDs themselves are bound.
    const QString guids = QStringList(sessionGuids.size(), QStringLiteral("?")).join(u',');
    m_database.execute(QStringLiteral(R"(UPDATE "AppUploads" SET "SessionIdentity"=? WHERE %1
                                         AND "SessionGUID" IN (%2))")
                           .arg(kUnkeyed, guids),
                       db::Params{m_sessionIdentity, m_sessionFile, m_instance} +
                           db::Params(sessionGuids.begin(), sessionGuids.end()));
}

qint64 AppUploadStore::add(int queue, const QString& sessionGuid, const QByteArray& items) {
    m_database.execute(
        QStringLiteral(R"(INSERT INTO "AppUploads" ("Added", "SessionFile", "SessionIdentity",
                          "Instance", "Queue", "SessionGUID", "Items") VALUES (?, ?, ?, ?, ?, ?, ?))"),
        {Clock::current().now(), m_sessionFile, m_sessionIdentity, m_instance, queue, sessionGuid,
         items});
    return m_database.lastInsertId();
}

std::vector<qint64> AppUploadStore::addAll(const std::vector<NewEntry>& entries,
                                           std::optional<qint64> resultMark,
                                           const QList<qint64>& collectedDone) {
    std::vector<qint64> ids;
    db::Transaction transaction(m_database);
    for (const NewEntry& entry : entries)
        ids.push_back(add(entry.queue, entry.sessionGuid, entry.items));
    for (const qint64 id : collectedDone)
        m_database.execute(QStringLiteral(R"(DELETE FROM "AppCollectedItems" WHERE "ID"=?)"), {id});
    if (resultMark) {
        const std::optional<qint64> mark = this->resultMark();
        if (!mark)
            insertResultMark(*resultMark);
        else if (*resultMark > *mark)
            m_database.execute(
                QStringLiteral(R"(UPDATE "AppResultMarks" SET "LastResultID"=? WHERE %1)")
                    .arg(kThisSession),
                db::Params{*resultMark} + key());
    }
    transaction.commit();
    return ids;
}

qint64 AppUploadStore::keepCollected(const QByteArray& items) {
    m_database.execute(QStringLiteral(R"(INSERT INTO "AppCollectedItems" ("Added", "SessionFile",
                          "SessionIdentity", "Instance", "Items") VALUES (?, ?, ?, ?, ?))"),
                       db::Params{Clock::current().now()} + key() + db::Params{items});
    return m_database.lastInsertId();
}

void AppUploadStore::dropCollected(qint64 id) {
    m_database.execute(QStringLiteral(R"(DELETE FROM "AppCollectedItems" WHERE "ID"=?)"), {id});
}

std::vector<StoredCollected> AppUploadStore::collected() {
    std::vector<StoredCollected> kept;
    db::Recordset rows = m_database.openForwardOnly(
        QStringLiteral(R"(SELECT "ID", "Items" FROM "AppCollectedItems" WHERE %1 ORDER BY "ID")")
            .arg(kThisSession),
        key());
    for (; !rows.eof(); rows.moveNext())
        kept.push_back({rows["ID"].variant().toLongLong(), rows["Items"].variant().toByteArray()});
    return kept;
}

std::optional<qint64> AppUploadStore::resultMark() {
    const db::Value mark = m_database.lookup(
        QStringLiteral(R"(SELECT "LastResultID" FROM "AppResultMarks" WHERE %1)").arg(kThisSession),
        key());
    if (mark.isNull())
        return std::nullopt;
    return mark.variant().toLongLong();
}

void AppUploadStore::insertResultMark(qint64 resultMark) {
    m_database.execute(QStringLiteral(R"(INSERT INTO "AppResultMarks" ("SessionFile",
                                         "SessionIdentity", "Instance", "LastResultID")
                                         VALUES (?, ?, ?, ?))"),
                       key() + db::Params{resultMark});
}

qint64 AppUploadStore::startResultMark(qint64 resultMark) {
    db::Transaction transaction(m_database);
    if (const std::optional<qint64> mark = this->resultMark())
        return *mark;
    // A mark of this path from before the identity keyed the store may be this session's, or
    // an earlier file's: started at the lower of the two, no result of this session is left
    // out, and at worst some that went their way already go again. The first session to start
    // takes it over, so that later files at the path start at their own marks.
    const db::Value unkeyed = m_database.lookup(
        QStringLiteral(R"(SELECT MIN("LastResultID") FROM "AppResultMarks" WHERE %1)")
            .arg(kUnkeyed),
        {m_sessionFile, m_instance});
    if (!unkeyed.isNull()) {
        resultMark = std::min(resultMark, unkeyed.variant().toLongLong());
        m_database.execute(QStringLiteral(R"(DELETE FROM "AppResultMarks" WHERE %1)").arg(kUnkeyed),
                           {m_sessionFile, m_instance});
    }
    insertResultMark(resultMark);
    transaction.commit();
    return resultMark;
}

void AppUploadStore::remove(qint64 id) {
    m_database.execute(QStringLiteral(R"(DELETE FROM "AppUploads" WHERE "ID"=?)"), {id});
}

bool AppUploadStore::holds(qint64 id) {
    return !m_database.lookup(QStringLiteral(R"(SELECT "ID" FROM "AppUploads" WHERE "ID"=?)"), {id})
                .isNull();
}

std::vector<StoredUpload> AppUploadStore::pending(const UnreadableEntry& unreadable) {
    std::vector<StoredUpload> entries;
    db::Recordset rows = m_database.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "AppUploads" WHERE %1 ORDER BY "ID")").arg(kThisSession),
        key());
    for (; !rows.eof(); rows.moveNext()) {
        const qint64 id = rows["ID"].variant().toLongLong(); // the row's own key: always a number
        try {
            entries.push_back({id, queueOf(rows["Queue"]), rows["SessionGUID"].toText(),
                               rows["Items"].variant().toByteArray()});
        } catch (const TmError& error) {
            unreadable(id, error);
        }
    }
    return entries;
}

std::optional<AppUploadStore> OpenSessionUploadStore() {
    db::Database& session = OpenSession.SessionDatabase;
    if (!session.isOpen())
        return std::nullopt;
    try {
        UploadSessionKey key{session.name(), {}};
        if (session.hasTable(QStringLiteral("Session"))) {
            db::Recordset rows = session.openForwardOnly(
                QStringLiteral(R"(SELECT "GUID" FROM "Session" ORDER BY "ID")"));
            for (; !rows.eof(); rows.moveNext())
                key.guids << rows[QStringLiteral("GUID")].toText();
        }
        return AppUploadStore::open(key, ProgramStatus.ConcurrentInstanceMode ? 1 : 0);
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("AppUploadStore.open"), error));
        return std::nullopt;
    }
}

} // namespace tally
