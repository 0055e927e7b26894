#include "appserver/AppUploadStore.h"

#include "common/FileHelpers.h"
#include "common/KeptFilesNotice.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "database/SessionHandle.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/db/CommitThenSync.h"
#include "platform/db/PrivateStoreAside.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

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
             FieldDef::of("Items", db::FieldType::LongBinary), FieldDef::integer("AwaitsCommit")},
            {}};
}

// The rows of one session and instance. The path is compared as the file system compares it,
// whatever the column's own rule; the identity is a GUID, whose letters' case means nothing.
const QString kThisSession =
    QStringLiteral(R"("SessionFile"=? COLLATE BINARY AND "SessionIdentity"=? AND "Instance"=?)");
// The rows this session and instance left under another path: bound as identity, instance and
// this path.
const QString kMovedFrom =
    QStringLiteral(R"("SessionIdentity"=? AND "Instance"=? AND "SessionFile"<>? COLLATE BINARY)");
// The rows a store made before the identity keyed it left for this path and instance.
const QString kUnkeyed = QStringLiteral(
    R"("SessionFile"=? COLLATE BINARY AND "SessionIdentity" IS NULL AND "Instance"=?)");

// A queue number as stored: a whole number that fits the field; an empty field is none.
int queueOf(const db::Value& value) {
    if (value.isNull())
        throw TmError(ErrorNumber::InvalidArgument, QStringLiteral("the queue is empty"));
    return value.toInt16();
}

// The device and inode of the file at the path; zeros when there is none.
std::pair<quint64, quint64> fileIdOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

// Opens the store file, making it when missing; an unreadable one is moved aside first.
db::Database openOrSetAside(const QString& path) {
    db::OpenedPrivateStore opened =
        db::openPrivateStoreOrSetAside(path, {uploadsTable(), marksTable(), collectedTable()});
    if (!opened.setAsideTo.isEmpty()) {
        const QString line = QStringLiteral("AppUploadStore: ") + opened.setAsideNotice(path);
        WriteErrorLog(opened.setAsideFor ? ErrorLogText(line, *opened.setAsideFor) : line);
    }
    return std::move(opened.database);
}

} // namespace

QString AppUploadStore::defaultPath() {
    return db::PrivateStorePath(QStringLiteral("AppUploads.db"));
}

AppUploadStore AppUploadStore::open(const SessionKey& session, int instance, const QString& path) {
    // The entries hold player names and results: the user's alone, like the dead letters.
    AppUploadStore store(openOrSetAside(path), path, SessionKeyPath(session.file),
                         session.identity(), instance);
    store.takeOverUnkeyedEntries(session.guids);
    store.takeOverMovedEntries();
    return store;
}

AppUploadStore::AppUploadStore(db::Database database, QString path, QString sessionFile,
                               QString sessionIdentity, int instance)
    : m_database(std::move(database)), m_path(std::move(path)), m_fileId(fileIdOf(m_path)),
      m_sessionFile(std::move(sessionFile)), m_sessionIdentity(std::move(sessionIdentity)),
      m_instance(instance) {}

bool AppUploadStore::replaced() const {
    return fileIdOf(m_path) != m_fileId;
}

void AppUploadStore::reopen() {
    db::Database database = openOrSetAside(m_path);
    // A new file's counters start above every ID handed out, so that no ID the queue or a read
    // pass still holds names a row of the new file.
    write(database, QStringLiteral("starting the IDs of the new file"), [&] {
        db::Transaction transaction(database);
        for (const QString& table : {kUploads, kCollected}) {
            const qint64 highest =
                database.lookup(QStringLiteral(R"(SELECT MAX("ID") FROM "%1")").arg(table))
                    .variant()
                    .toLongLong();
            if (highest >= m_highestId)
                continue;
            database.execute(QStringLiteral(R"(DELETE FROM sqlite_sequence WHERE name=?)"),
                             {table});
            database.execute(
                QStringLiteral(R"(INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?))"),
                {table, m_highestId});
        }
        transaction.commit();
    });
    m_database = std::move(database);
    m_fileId = fileIdOf(m_path);
    if (m_knownMark && !resultMark())
        write(QStringLiteral("the result mark"), [&] { insertResultMark(*m_knownMark); });
}

void AppUploadStore::write(const QString& what, const std::function<void()>& statements) {
    write(m_database, what, statements);
}

void AppUploadStore::write(db::Database& database, const QString& what,
                           const std::function<void()>& statements) {
    const std::optional<TmError> unconfirmed = db::CommitThenSync(database, statements);
    if (!unconfirmed)
        return;
    // Made all the same: used as it stands and never made again; the next write's sync
    // confirms it.
    WriteErrorLog(ErrorLogText(QStringLiteral("AppUploadStore: ") + what + QStringLiteral(" in ") +
                                   m_path + QStringLiteral(": written, not confirmed on the disk"),
                               *unconfirmed));
    NoteKeptFilesUnconfirmed(KeptFiles::UploadStore, m_path, unconfirmed->description());
}

qint64 AppUploadStore::noteId(qint64 id) {
    m_highestId = std::max(m_highestId, id);
    return id;
}

db::Params AppUploadStore::key() const {
    return {m_sessionFile, m_sessionIdentity, m_instance};
}

void AppUploadStore::takeOverUnkeyedEntries(const QStringList& sessionGuids) {
    if (sessionGuids.isEmpty())
        return;
    // One placeholder a GUID; the GUIDs themselves are bound.
    const QString guids = QStringList(sessionGuids.size(), QStringLiteral("?")).join(u',');
    write(QStringLiteral("taking over the entries kept under the path alone"), [&] {
        m_database.execute(QStringLiteral(R"(UPDATE "AppUploads" SET "SessionIdentity"=? WHERE %1
                                         AND "SessionGUID" IN (%2))")
                               .arg(kUnkeyed, guids),
                           db::Params{m_sessionIdentity, m_sessionFile, m_instance} +
                               db::Params(sessionGuids.begin(), sessionGuids.end()));
    });
}

bool AppUploadStore::isSessionFile(const QString& path) const {
    if (QFileInfo(path).canonicalFilePath() == m_sessionFile)
        return true;
    const std::pair<quint64, quint64> id = fileIdOf(path);
    return id != std::pair<quint64, quint64>{0, 0} && id == fileIdOf(m_sessionFile);
}

void AppUploadStore::takeOverMovedEntries() {
    if (m_sessionIdentity.isEmpty())
        return;
    QStringList paths;
    {
        db::Recordset rows = m_database.openForwardOnly(
            QStringLiteral(R"(SELECT "SessionFile" FROM "AppUploads" WHERE %1
                              UNION SELECT "SessionFile" FROM "AppResultMarks" WHERE %1
                              UNION SELECT "SessionFile" FROM "AppCollectedItems" WHERE %1)")
                .arg(kMovedFrom),
            db::Params{m_sessionIdentity, m_instance, m_sessionFile} +
                db::Params{m_sessionIdentity, m_instance, m_sessionFile} +
                db::Params{m_sessionIdentity, m_instance, m_sessionFile});
        for (; !rows.eof(); rows.moveNext())
            paths << rows[0].toText();
    }
    for (const QString& old : paths) {
        // A copy of the session still at its old path keeps its own queue; a file there that
        // cannot be read as a session may be this one's, for all that is known. A path that
        // leads to this very file (a symbolic link, as an earlier key spelled it, or another
        // hard link) is this session's: it is never opened to be compared, since closing a
        // second descriptor of the open session would drop the process's locks on it.
        if (!isSessionFile(old) && QFileInfo::exists(old) &&
            SessionIdentityOfFile(old)
                    .value_or(m_sessionIdentity)
                    .compare(m_sessionIdentity, Qt::CaseInsensitive) == 0)
            continue;
        const db::Params from{m_sessionFile, old, m_sessionIdentity, m_instance};
        const QString movedRows = QStringLiteral(
            R"(SET "SessionFile"=? WHERE "SessionFile"=? COLLATE BINARY AND "SessionIdentity"=?
               AND "Instance"=?)");
        write(QStringLiteral("taking over the entries of ") + old, [&] {
            db::Transaction transaction(m_database);
            m_database.execute(QStringLiteral(R"(UPDATE "AppUploads" )") + movedRows, from);
            m_database.execute(QStringLiteral(R"(UPDATE "AppCollectedItems" )") + movedRows, from);
            // Of two marks the lower: no result of either is then left out.
            const db::Value oldMark = m_database.lookup(
                QStringLiteral(R"(SELECT "LastResultID" FROM "AppResultMarks" WHERE "SessionFile"=?
                              COLLATE BINARY AND "SessionIdentity"=? AND "Instance"=?)"),
                {old, m_sessionIdentity, m_instance});
            if (!oldMark.isNull()) {
                const qint64 moved = oldMark.variant().toLongLong();
                const std::optional<qint64> mark = resultMark();
                m_database.execute(
                    QStringLiteral(R"(DELETE FROM "AppResultMarks" WHERE "SessionFile"=? COLLATE
                                  BINARY AND "SessionIdentity"=? AND "Instance"=?)"),
                    {old, m_sessionIdentity, m_instance});
                if (!mark)
                    insertResultMark(moved);
                else if (moved < *mark)
                    m_database.execute(
                        QStringLiteral(R"(UPDATE "AppResultMarks" SET "LastResultID"=? WHERE %1)")
                            .arg(kThisSession),
                        db::Params{QVariant(moved)} + key());
            }
            transaction.commit();
        });
        WriteErrorLog(QStringLiteral("AppUploadStore: the uploads waiting for the session of %1 "
                                     "are taken over by its file %2")
                          .arg(old, m_sessionFile));
    }
}

qint64 AppUploadStore::add(int queue, const QString& sessionGuid, const QByteArray& items) {
    qint64 id = 0;
    write(QStringLiteral("an upload"), [&] { id = insert(queue, sessionGuid, items); });
    return id;
}

qint64 AppUploadStore::insert(int queue, const QString& sessionGuid, const QByteArray& items) {
    m_database.execute(
        QStringLiteral(R"(INSERT INTO "AppUploads" ("Added", "SessionFile", "SessionIdentity",
                          "Instance", "Queue", "SessionGUID", "Items") VALUES (?, ?, ?, ?, ?, ?, ?))"),
        {Clock::current().now(), m_sessionFile, m_sessionIdentity, m_instance, queue, sessionGuid,
         items});
    return noteId(m_database.lastInsertId());
}

std::vector<qint64> AppUploadStore::addAll(const std::vector<NewEntry>& entries,
                                           std::optional<qint64> resultMark,
                                           const QList<qint64>& collectedDone) {
    std::vector<qint64> ids;
    write(QStringLiteral("the uploads of a pass"), [&] {
        db::Transaction transaction(m_database);
        for (const NewEntry& entry : entries)
            ids.push_back(insert(entry.queue, entry.sessionGuid, entry.items));
        for (const qint64 id : collectedDone)
            m_database.execute(QStringLiteral(R"(DELETE FROM "AppCollectedItems" WHERE "ID"=?)"),
                               {id});
        if (resultMark) {
            const std::optional<qint64> mark = this->resultMark();
            if (!mark)
                insertResultMark(*resultMark);
            else if (*resultMark > *mark)
                m_database.execute(
                    QStringLiteral(R"(UPDATE "AppResultMarks" SET "LastResultID"=? WHERE %1)")
                        .arg(kThisSession),
                    db::Params{QVariant(*resultMark)} + key());
        }
        transaction.commit();
    });
    if (resultMark && (!m_knownMark || *resultMark > *m_knownMark))
        m_knownMark = *resultMark;
    return ids;
}

qint64 AppUploadStore::keepCollected(const QByteArray& items, bool awaitsCommit) {
    // Empty once the record is stored, as in the rows of a store of an earlier version.
    const QVariant awaits = awaitsCommit ? QVariant(1) : QVariant();
    qint64 id = 0;
    write(QStringLiteral("a record's items"), [&] {
        m_database.execute(
            QStringLiteral(R"(INSERT INTO "AppCollectedItems" ("Added", "SessionFile",
                              "SessionIdentity", "Instance", "Items", "AwaitsCommit")
                              VALUES (?, ?, ?, ?, ?, ?))"),
            db::Params{Clock::current().now()} + key() + db::Params{items, awaits});
        id = noteId(m_database.lastInsertId());
    });
    return id;
}

void AppUploadStore::confirmCollected(qint64 id) {
    write(QStringLiteral("the confirmation of a record's items"), [&] {
        m_database.execute(
            QStringLiteral(R"(UPDATE "AppCollectedItems" SET "AwaitsCommit"=NULL WHERE "ID"=?)"),
            {id});
    });
}

void AppUploadStore::dropCollected(qint64 id) {
    write(QStringLiteral("the drop of a record's items"), [&] {
        m_database.execute(QStringLiteral(R"(DELETE FROM "AppCollectedItems" WHERE "ID"=?)"), {id});
    });
}

std::vector<StoredCollected> AppUploadStore::collected() {
    std::vector<StoredCollected> kept;
    db::Recordset rows = m_database.openForwardOnly(
        QStringLiteral(R"(SELECT "ID", "Items", "AwaitsCommit" FROM "AppCollectedItems" WHERE %1
                          ORDER BY "ID")")
            .arg(kThisSession),
        key());
    for (; !rows.eof(); rows.moveNext())
        kept.push_back({noteId(rows["ID"].variant().toLongLong()),
                        rows["Items"].variant().toByteArray(), !rows["AwaitsCommit"].isNull()});
    return kept;
}

std::optional<qint64> AppUploadStore::resultMark() {
    const db::Value mark = m_database.lookup(
        QStringLiteral(R"(SELECT "LastResultID" FROM "AppResultMarks" WHERE %1)").arg(kThisSession),
        key());
    if (mark.isNull())
        return std::nullopt;
    m_knownMark = mark.variant().toLongLong();
    return m_knownMark;
}

void AppUploadStore::lowerResultMark(qint64 highestResultId) {
    const std::optional<qint64> mark = resultMark();
    if (!mark || *mark <= highestResultId)
        return;
    write(QStringLiteral("the result mark"), [&] {
        m_database.execute(
            QStringLiteral(R"(UPDATE "AppResultMarks" SET "LastResultID"=? WHERE %1)")
                .arg(kThisSession),
            db::Params{QVariant(highestResultId)} + key());
    });
    m_knownMark = highestResultId;
}

void AppUploadStore::insertResultMark(qint64 resultMark) {
    m_knownMark = resultMark;
    m_database.execute(QStringLiteral(R"(INSERT INTO "AppResultMarks" ("SessionFile",
                                         "SessionIdentity", "Instance", "LastResultID")
                                         VALUES (?, ?, ?, ?))"),
                       key() + db::Params{QVariant(resultMark)});
}

qint64 AppUploadStore::startResultMark(qint64 resultMark) {
    write(QStringLiteral("the result mark"), [&] {
        db::Transaction transaction(m_database);
        if (const std::optional<qint64> mark = this->resultMark()) {
            resultMark = *mark;
            return;
        }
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
            m_database.execute(
                QStringLiteral(R"(DELETE FROM "AppResultMarks" WHERE %1)").arg(kUnkeyed),
                {m_sessionFile, m_instance});
        }
        insertResultMark(resultMark);
        transaction.commit();
    });
    return resultMark;
}

void AppUploadStore::remove(qint64 id) {
    write(QStringLiteral("the removal of the sent upload ID=") + QString::number(id), [&] {
        m_database.execute(QStringLiteral(R"(DELETE FROM "AppUploads" WHERE "ID"=?)"), {id});
    });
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
        const qint64 id = noteId(rows["ID"].variant().toLongLong()); // the row's own key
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
        std::optional<AppUploadStore> store = AppUploadStore::open(
            SessionKeyOf(session), ProgramStatus.ConcurrentInstanceMode ? 1 : 0);
        NoteKeptFilesWritten(KeptFiles::UploadStore);
        return store;
    } catch (const TmError& error) {
        WriteErrorLog(ErrorLogText(QStringLiteral("AppUploadStore.open"), error));
        NoteKeptFilesFailing(KeptFiles::UploadStore, AppUploadStore::defaultPath(),
                             error.description());
        return std::nullopt;
    }
}

} // namespace tally
