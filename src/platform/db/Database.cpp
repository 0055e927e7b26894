#include "platform/db/Database.h"
#include "platform/db/CommitThenSync.h"

#include "platform/DiskIo.h"
#include "platform/FileGate.h"
#include "platform/HeldFiles.h"
#include "platform/ProcessState.h"
#include "platform/db/Connection.h"
#include "platform/db/DaoError.h"
#include "platform/db/JudgingCopies.h"
#include "platform/db/LockWait.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

namespace tally::db {

using detail::Access;
using detail::Connection;

namespace {

const QString PropertiesTable = QStringLiteral("MSysDbProperties");

// The longest a copy of the database waits for a writer of its source (less on the window's
// thread, as a statement's wait is there).
constexpr int kCopyLockWaitMs = 5000;

// A table's or query's name standing alone, as the data-access engine accepts in place of SQL.
std::optional<QString> bareName(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^\s*(?:\[([^\]]+)\]|"((?:[^"]|"")+)"|([\w$]+))\s*$)re"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    for (int group = 1; group <= 3; ++group)
        if (!match.captured(group).isEmpty())
            return group == 2
                       ? match.captured(2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                       : match.captured(group);
    return std::nullopt;
}

// The copy that a compaction in place writes beside the file. Only the compaction that holds the
// file alone writes it, so a file of this name found then was left by one that was cut off.
QString compactionCopyName(const QString& path) {
    return path + QStringLiteral(".compacting");
}

TmError fileError(int error, const QString& path) {
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    if (error == EACCES || error == EPERM || error == EROFS)
        return TmError(ErrorNumber::PermissionDenied,
                       QStringLiteral("Permission denied: '%1' (%2)").arg(path, text));
    return TmError(ErrorNumber::PathFileAccess,
                   QStringLiteral("Path/File access error: '%1' (%2)").arg(path, text));
}

// Refuses `target` as the name of a new copy when anything has that name: a symbolic link too,
// even one that points nowhere, which the engine would follow to make the copy where it points.
void refuseTakenName(const QString& target) {
    struct stat entry {};
    if (::lstat(QFile::encodeName(target).constData(), &entry) == 0)
        throw DaoError(ErrorNumber::DatabaseExists,
                       QStringLiteral("Database already exists: '%1'.").arg(target));
}

// Gives the copy `copy`, which the engine has just written, the mode of `original` and writes
// it through to the disk, both through one descriptor of it. The name is taken only when it is
// the copy's own (no link, no other name, no file this process has open), before it is opened
// at all: a descriptor of the open session opened and closed under it would drop every lock
// the program holds on the session.
void settleCopy(const QString& copy, const QString& original) {
    if (const auto refused = CheckOwnFileName(copy))
        RaiseGateFailure(*refused, QStringLiteral("make durable"), copy,
                         QStringLiteral("Database"));
    struct stat source {};
    if (::stat(QFile::encodeName(original).constData(), &source) != 0)
        throw fileError(errno, original);
    const FileHandle file(::open(QFile::encodeName(copy).constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        throw fileError(errno, copy);
    struct stat written {};
    if (::fstat(file.get(), &written) != 0)
        throw fileError(errno, copy);
    if (!S_ISREG(written.st_mode))
        throw fileError(kNotARegularFile, copy);
    if (::fchmod(file.get(), source.st_mode & 07777) != 0)
        throw fileError(errno, copy);
    if (const int error = MakeDurable(file.get()))
        throw fileError(error, copy);
}

// Asks that the rename that gave `path` its file reach the disk. The file itself was synced
// before the rename, so after a power cut the folder names either the old file or the new
// one, each whole: a folder that cannot be synced costs nothing but that certainty, and the
// rename stands.
void syncFolderAfterRename(const QString& path) noexcept {
    static_cast<void>(MakeFolderDurable(path));
}

} // namespace

Database::Database() = default;
Database::Database(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        if (m_connection)
            m_connection->close();
        m_connection = std::move(other.m_connection);
    }
    return *this;
}
Database::~Database() {
    if (m_connection)
        m_connection->close();
}

Database Database::open(const QString& path, const OpenOptions& options) {
    const Access access = options.mode == OpenMode::Exclusive ? Access::Exclusive : Access::Shared;
    return Database(std::make_shared<Connection>(path, access, false, options.busyTimeoutMs,
                                                 detail::Purpose::Use, options.requiredTables));
}

Database Database::openUnlessHeld(const QString& path, const OpenOptions& options) {
    RefuseFileHeldByThisProcess(path, QStringLiteral("OpenDatabase"));
    return open(path, options);
}

namespace {

// One connection to each database in memory, open until the process's state is reset: the
// database lasts as long as a connection to it does.
struct MemoryDatabases {
    QMutex mutex;
    QHash<QString, std::shared_ptr<Connection>> keepers;
};

MemoryDatabases& memoryDatabases() {
    static MemoryDatabases databases;
    return databases;
}

const ProcessState::Registration memoryDatabasesReset([] {
    QHash<QString, std::shared_ptr<Connection>> keepers;
    {
        const QMutexLocker lock(&memoryDatabases().mutex);
        keepers.swap(memoryDatabases().keepers);
    }
});

} // namespace

Database Database::inMemory(const QString& name) {
    const auto open = [&name] {
        return std::make_shared<Connection>(name, Access::Shared, true,
                                            OpenOptions{}.busyTimeoutMs,
                                            detail::Purpose::Memory);
    };
    {
        const QMutexLocker lock(&memoryDatabases().mutex);
        if (!memoryDatabases().keepers.contains(name))
            memoryDatabases().keepers.insert(name, open());
    }
    return Database(open());
}

Database Database::openAgain() const {
    return open(name());
}

Database Database::create(const QString& path) {
    return Database(
        std::make_shared<Connection>(path, Access::Shared, true, OpenOptions{}.busyTimeoutMs));
}

Database Database::createInEmptyFile(const QString& path) {
    return Database(std::make_shared<Connection>(path, Access::Shared, true,
                                                 OpenOptions{}.busyTimeoutMs, detail::Purpose::Use,
                                                 QStringList(), true));
}

void Database::compact(const QString& source, const QString& target) {
    refuseTakenName(target);
    Connection connection(source, Access::Exclusive, false, OpenOptions{}.busyTimeoutMs,
                          detail::Purpose::CopySource);
    try {
        // The engine writes the copy and waits for the disk: through the disk's door.
        RunDiskWait([&] { connection.execute(QStringLiteral("VACUUM INTO ?"), {target}); });
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

void Database::compactInPlace(const QString& path) {
    Connection connection(path, Access::Exclusive, false, OpenOptions{}.busyTimeoutMs,
                          detail::Purpose::CopySource);
    const QString temporary = compactionCopyName(path);
    QFile::remove(temporary);
    try {
        // The engine writes the copy, then the file's header, each waiting for the disk: through
        // the disk's door. Only once the copy is whole is the file itself written to: a
        // write-ahead log left under its name would be taken for the new file's.
        RunDiskWait([&] {
            connection.execute(QStringLiteral("VACUUM INTO ?"), {temporary});
            connection.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        });
        settleCopy(temporary, path);
        if (::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(path).constData()) != 0)
            throw fileError(errno, path);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    syncFolderAfterRename(path);
}

void Database::renameFile(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw fileError(errno, to);
}

void Database::compactThrough(const QString& path, const QString& copy, const FileRename& rename) {
    refuseTakenName(copy);
    Connection connection(path, Access::Exclusive, false, OpenOptions{}.busyTimeoutMs,
                          detail::Purpose::CopySource);
    try {
        // The engine writes the copy and waits for the disk: through the disk's door.
        RunDiskWait([&] { connection.execute(QStringLiteral("VACUUM INTO ?"), {copy}); });
        settleCopy(copy, path);
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    // A write-ahead log beside the file would be taken for the copy's once it has the name:
    // one that holds pages (left by a program that was cut off) is written back first. The
    // compaction only read, so otherwise the log is empty and the file untouched.
    if (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
        RunDiskWait([&] { connection.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
    rename(copy, path);
    syncFolderAfterRename(path);
}

bool Database::isOpen() const {
    return m_connection && m_connection->isOpen();
}

void Database::close() {
    if (m_connection)
        m_connection->close();
}

detail::Connection& Database::connection() const {
    if (!m_connection || !m_connection->isOpen())
        throw DaoError::objectClosed();
    return *m_connection;
}

std::shared_ptr<Connection> Database::shared() const {
    connection();
    return m_connection;
}

QString Database::name() const {
    return connection().path();
}

int Database::execute(const QString& sql, const Params& params) {
    return connection().execute(sql, params);
}

int Database::recordsAffected() const {
    return connection().changes();
}

qint64 Database::lastInsertId() const {
    return connection().lastInsertId();
}

Value Database::lookup(const QString& sql, const Params& params) {
    return Value(connection().lookup(sql, params));
}

// --- Recordsets ---

Recordset Database::openTable(const QString& table) {
    const std::optional<TableDef> def = findTableDef(table);
    if (!def) {
        if (findQueryDef(table))
            throw DaoError::notSupported(
                QStringLiteral("a table-type recordset on the query '%1'").arg(table));
        throw DaoError::itemNotFound(table);
    }
    return Recordset::table(shared(), *def);
}

Recordset Database::openDynaset(const QString& sqlOrName, const Params& params) {
    if (const auto name = bareName(sqlOrName)) {
        if (const auto def = findTableDef(*name))
            return Recordset::tableRows(shared(), *def, {}, params, {});
        return Recordset::snapshot(
            shared(), QStringLiteral("SELECT * FROM %1").arg(jet::quoted(*name)), params);
    }
    return Recordset::snapshot(shared(), sqlOrName, params);
}

Recordset Database::openDynaset(const TableRows& rows) {
    return Recordset::tableRows(shared(), tableDef(rows.table), rows.where, rows.params,
                                rows.orderBy);
}

Recordset Database::openForwardOnly(const QString& sqlOrName, const Params& params) {
    if (const auto name = bareName(sqlOrName))
        return Recordset::forwardOnly(
            shared(), QStringLiteral("SELECT * FROM %1").arg(jet::quoted(*name)), params);
    return Recordset::forwardOnly(shared(), sqlOrName, params);
}

// --- Saved queries ---

QStringList Database::queryNames() {
    return connection().queryNames();
}

std::optional<QueryDef> Database::findQueryDef(const QString& name) {
    return connection().findQuery(name);
}

QueryDef Database::queryDef(const QString& name) {
    auto found = findQueryDef(name);
    if (!found)
        throw DaoError::itemNotFound(name);
    return *found;
}

void Database::createQueryDef(const QueryDef& query, QueryScope scope) {
    connection().createQuery(query, scope);
}

void Database::deleteQueryDef(const QString& name) {
    connection().deleteQuery(name);
}

// --- Properties ---

std::optional<Property> Database::property(const QString& name) {
    if (name.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
        return Property{QStringLiteral("Version"), int(FieldType::Text),
                        QString::fromLatin1(sqlite3_libversion())};
    if (!hasTable(PropertiesTable))
        return std::nullopt;
    auto rows = connection().prepare(
        QStringLiteral("SELECT \"Name\", \"Type\", \"Value\" FROM %1 WHERE \"Name\"=?")
            .arg(jet::quoted(PropertiesTable)),
        {name});
    if (!rows->step())
        return std::nullopt;
    return Property{rows->column(0).toString(), rows->column(1).toInt(), rows->column(2)};
}

void Database::appendProperty(const Property& property) {
    // Looked for under the write lock: another program appending it at the same time makes it
    // exist, not a duplicate key.
    Transaction transaction(*this);
    if (this->property(property.name))
        throw DaoError(ErrorNumber::NameExists,
                       QStringLiteral("Cannot append. An object with that name already exists in "
                                      "the collection: '%1'.")
                           .arg(property.name));
    Connection& db = connection();
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Name\" VARCHAR(64) COLLATE NOCASE "
                              "PRIMARY KEY, \"Type\" SMALLINT, \"Value\")")
                   .arg(jet::quoted(PropertiesTable)));
    db.execute(QStringLiteral("INSERT INTO %1 (\"Name\", \"Type\", \"Value\") VALUES (?, ?, ?)")
                   .arg(jet::quoted(PropertiesTable)),
               {property.name, property.type, property.value});
    transaction.commit();
}

void Database::setProperty(const QString& name, const QVariant& value) {
    if (name.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
        throw DaoError(ErrorNumber::ReadOnly,
                       QStringLiteral("The property 'Version' cannot be changed."));
    // One cached statement: the read pass sets a property for every record it stores.
    int changed = 0;
    try {
        changed = connection().execute(QStringLiteral("UPDATE %1 SET \"Value\"=? WHERE \"Name\"=?")
                                           .arg(jet::quoted(PropertiesTable)),
                                       {value, name});
    } catch (const DaoError& error) {
        // No property has been appended to this database yet.
        if (error.number() != ErrorNumber::InputNotFound)
            throw;
    }
    if (changed == 0)
        throw DaoError::itemNotFound(name);
}

// --- Files ---

void Database::removeStaleCopies() {
    detail::RemoveStaleJudgingCopies();
}

// The engine opens the file and its companions (its log, its index, its journal) by their names,
// and waits on one that is no regular file (a pipe planted at its name, a device): the open would
// hold the window's thread for good. Each name is judged where it leads, before the engine opens
// anything; a missing companion passes.
void Database::refuseCompanionsNotFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString name = path + QLatin1String(suffix);
        struct stat entry {};
        if (::stat(QFile::encodeName(name).constData(), &entry) == 0 &&
            !S_ISREG(entry.st_mode))
            throw TmError(ErrorNumber::PathFileAccess,
                          QStringLiteral("Path/File access error: '%1' is no regular file (a "
                                         "pipe, a device or a folder has its name)")
                              .arg(name));
    }
}

void Database::refuseOverlongPath(const QString& path) {
    const qsizetype length = QFileInfo(path).absoluteFilePath().toUtf8().size();
    if (length > kLongestPath)
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Cannot open '%1': the path is %2 bytes long, longer than "
                                      "the %3 bytes the database engine takes")
                           .arg(path)
                           .arg(length)
                           .arg(kLongestPath));
}

void Database::copyTo(const QString& target) {
    refuseOverlongPath(target);
    Connection& db = connection();
    refuseTakenName(target);
    QString failure;
    // The engine writes the copy and waits for the disk as it commits it: through the disk's
    // door. The source is only read meanwhile, under the engine's own lock of its connection.
    RunDiskWait([&] {
        sqlite3* copy = nullptr;
        // Not SQLITE_OPEN_NOFOLLOW: it refuses a link anywhere on the path, and the folder the
        // director chose may well be reached through one.
        int rc = sqlite3_open_v2(target.toUtf8().constData(), &copy,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db.handle(), "main");
            if (!backup) {
                rc = sqlite3_errcode(copy);
            } else {
                // A writer of the source may hold it for a moment; wait for it as a statement
                // would.
                const auto locked = [&rc] { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; };
                rc = sqlite3_backup_step(backup, -1);
                if (locked()) {
                    LockWait wait(kCopyLockWaitMs);
                    while (locked() && wait.next())
                        rc = sqlite3_backup_step(backup, -1);
                }
                sqlite3_backup_finish(backup);
                if (rc == SQLITE_DONE)
                    rc = sqlite3_errcode(copy);
            }
        }
        if (rc != SQLITE_OK)
            failure = copy ? QString::fromUtf8(sqlite3_errmsg(copy))
                           : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(copy);
    });
    if (!failure.isEmpty()) {
        QFile::remove(target);
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Cannot copy the database to '%1': %2").arg(target, failure));
    }
}

// --- Transaction ---

void Database::proveWritable(qint64 bytes) {
    Connection& db = connection();
    if (db.transactionDepth() > 0)
        throw DaoError(
            ErrorNumber::EngineError,
            QStringLiteral("A write probe of '%1' was asked inside a transaction.").arg(db.path()));
    // With room for only a few pages in the cache, the engine writes the rest out to the log
    // while the transaction is open, as it does for a long transaction: the write meets the
    // disk now rather than at a commit that never comes.
    constexpr int kProbeCachePages = 8;
    const int cachePages = db.lookup(QStringLiteral("PRAGMA cache_size")).toInt();
    db.execute(QStringLiteral("PRAGMA cache_size=%1").arg(kProbeCachePages));
    const auto restoreCache = qScopeGuard([&db, cachePages] {
        try {
            db.execute(QStringLiteral("PRAGMA cache_size=%1").arg(cachePages));
        } catch (const TmError&) {
            // The cache's size changes how fast the connection reads, never what it reads.
        }
    });
    // A table of its own, made and dropped with the transaction: no table another program
    // reads is touched, and no trigger or constraint of theirs can refuse the probe.
    Transaction probe(*this);
    db.execute(QStringLiteral(R"(CREATE TABLE "tm_write_probe" ("Filler" BLOB))"));
    db.execute(QStringLiteral(R"(INSERT INTO "tm_write_probe" ("Filler") VALUES (zeroblob(?)))"),
               {bytes});
    probe.rollback();
}

Transaction::Transaction(Database& database) : m_connection(database.shared()) {
    m_connection->begin();
}

Transaction::~Transaction() {
    if (!m_active)
        return;
    try {
        m_connection->rollback();
    } catch (...) {
        // A failed rollback leaves nothing more to undo here.
    }
}

UnsyncedCommits::UnsyncedCommits(Database& database) : m_connection(database.shared()) {
    // Inside a transaction its commit decides, as it would without this scope.
    if (m_connection->transactionDepth() > 0) {
        m_connection.reset();
        return;
    }
    m_connection->holdCommitSyncs();
}

UnsyncedCommits::~UnsyncedCommits() {
    if (m_connection)
        m_connection->releaseCommitSyncs();
}

DiskSync::DiskSync(Database& database) : m_connection(database.shared()) {}

void DiskSync::operator()() const {
    m_connection->syncToDisk();
}

std::optional<TmError> CommitThenSync(Database& database, const std::function<void()>& write) {
    {
        const UnsyncedCommits apart(database);
        write();
    }
    try {
        RunDiskWait(DiskSync(database));
    } catch (const TmError& error) {
        return error;
    }
    return std::nullopt;
}

LockWait::Limit::Limit(Database& database, int milliseconds)
    : m_connection(database.shared()), m_before(m_connection->setLockWaitLimit(milliseconds)) {}

LockWait::Limit::~Limit() {
    if (m_connection->isOpen())
        m_connection->setLockWaitLimit(m_before);
}

void Transaction::commit() {
    if (!m_active)
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("The transaction has already ended."));
    if (!m_connection->isOpen())
        throw DaoError::objectClosed();
    m_connection->commit();
    m_active = false;
}

void Transaction::rollback() {
    if (!m_active)
        return;
    m_active = false;
    m_connection->rollback();
}

} // namespace tally::db
