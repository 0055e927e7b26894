#include "appserver/AppUploadStore.h"

#include "common/FileHelpers.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QFile>
#include <QFileInfo>

namespace tally {

namespace {

const QString kUploads = QStringLiteral("AppUploads");
const QString kMarks = QStringLiteral("AppResultMarks");

db::TableDef uploadsTable() {
    using db::FieldDef;
    return {kUploads,
            {FieldDef::autoNumber("ID"), FieldDef::date("Added"), FieldDef::memo("SessionFile"),
             FieldDef::integer("Instance"), FieldDef::integer("Queue"),
             FieldDef::memo("SessionGUID"), FieldDef::of("Items", db::FieldType::LongBinary)},
            {}};
}

db::TableDef marksTable() {
    using db::FieldDef;
    return {kMarks,
            {FieldDef::memo("SessionFile"), FieldDef::integer("Instance"),
             FieldDef::of("LastResultID", db::FieldType::Long)},
            {}};
}

} // namespace

QString AppUploadStore::defaultPath() {
    return GetDataFolder() + QStringLiteral("AppUploads.db");
}

AppUploadStore AppUploadStore::open(const QString& sessionFile, int instance, const QString& path) {
    // The entries hold player names and results: the user's alone, like the dead letters.
    db::Database database = db::openPrivateStore(path, {uploadsTable(), marksTable()});
    return AppUploadStore(std::move(database), QFileInfo(sessionFile).absoluteFilePath(), instance);
}

AppUploadStore::AppUploadStore(db::Database database, QString sessionFile, int instance)
    : m_database(std::move(database)), m_sessionFile(std::move(sessionFile)), m_instance(instance) {
}

qint64 AppUploadStore::add(int queue, const QString& sessionGuid, const QByteArray& items) {
    m_database.execute(
        QStringLiteral(R"(INSERT INTO "AppUploads" ("Added", "SessionFile", "Instance", "Queue",
                          "SessionGUID", "Items") VALUES (?, ?, ?, ?, ?, ?))"),
        {Clock::current().now(), m_sessionFile, m_instance, queue, sessionGuid, items});
    return m_database.lastInsertId();
}

std::vector<qint64> AppUploadStore::addAll(int queue, const std::vector<NewEntry>& entries,
                                           qint64 resultMark) {
    std::vector<qint64> ids;
    db::Transaction transaction(m_database);
    for (const NewEntry& entry : entries)
        ids.push_back(add(queue, entry.sessionGuid, entry.items));
    const std::optional<qint64> mark = this->resultMark();
    if (!mark)
        startResultMark(resultMark);
    else if (resultMark > *mark)
        m_database.execute(QStringLiteral(R"(UPDATE "AppResultMarks" SET "LastResultID"=?
                                             WHERE "SessionFile"=? AND "Instance"=?)"),
                           {resultMark, m_sessionFile, m_instance});
    transaction.commit();
    return ids;
}

std::optional<qint64> AppUploadStore::resultMark() {
    const db::Value mark = m_database.lookup(
        QStringLiteral(R"(SELECT "LastResultID" FROM "AppResultMarks" WHERE "SessionFile"=? AND
                          "Instance"=?)"),
        {m_sessionFile, m_instance});
    if (mark.isNull())
        return std::nullopt;
    return mark.variant().toLongLong();
}

void AppUploadStore::startResultMark(qint64 resultMark) {
    db::Transaction transaction(m_database);
    if (!this->resultMark())
        m_database.execute(QStringLiteral(R"(INSERT INTO "AppResultMarks" ("SessionFile",
                                             "Instance", "LastResultID") VALUES (?, ?, ?))"),
                           {m_sessionFile, m_instance, resultMark});
    transaction.commit();
}

void AppUploadStore::remove(qint64 id) {
    m_database.execute(QStringLiteral(R"(DELETE FROM "AppUploads" WHERE "ID"=?)"), {id});
}

bool AppUploadStore::holds(qint64 id) {
    return !m_database.lookup(QStringLiteral(R"(SELECT "ID" FROM "AppUploads" WHERE "ID"=?)"), {id})
                .isNull();
}

std::vector<StoredUpload> AppUploadStore::pending() {
    std::vector<StoredUpload> entries;
    db::Recordset rows = m_database.openForwardOnly(
        QStringLiteral(R"(SELECT * FROM "AppUploads" WHERE "SessionFile"=? AND "Instance"=?
                          ORDER BY "ID")"),
        {m_sessionFile, m_instance});
    for (; !rows.eof(); rows.moveNext())
        entries.push_back({rows["ID"].variant().toLongLong(), rows["Queue"].toInt16(),
                           rows["SessionGUID"].toText(), rows["Items"].variant().toByteArray()});
    return entries;
}

std::optional<AppUploadStore> OpenSessionUploadStore() {
    if (!OpenSession.SessionDatabase.isOpen())
        return std::nullopt;
    try {
        return AppUploadStore::open(OpenSession.SessionDatabase.name(),
                                    ProgramStatus.ConcurrentInstanceMode ? 1 : 0);
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("AppUploadStore.open"), error));
        return std::nullopt;
    }
}

} // namespace tally
