#include "platform/db/Connection.h"

#include "platform/DiskIo.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/VbHelpers.h"
#include "platform/WindowWait.h"
#include "platform/db/DaoError.h"
#include "platform/db/Database.h"
#include "platform/db/JudgingCopies.h"
#include "platform/db/LockWait.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tally::db::detail {

namespace {

// The message that the text-length triggers raise, followed by "<table>.<field>".
const QString TooLongMarker = QStringLiteral("tm3163:");
// How long an exclusive open waits for other connections to let go of the file.
constexpr int ExclusiveWaitMs = 200;
constexpr int StatementCacheSize = 200;
// A log this long is copied into the file at the next sync, as the engine itself would copy it
// at a commit.
constexpr int CopyLogFrames = 1000;

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

QString sqlLiteralText(const QString& text) {
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, value.toBool() ? -1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime:
        sqlite3_bind_double(stmt, index, ToDateSerial(value.toDateTime()));
        return;
    case QMetaType::QDate:
        sqlite3_bind_double(stmt, index, DateSerialOf(value.toDate()));
        return;
    case QMetaType::QTime:
        sqlite3_bind_double(stmt, index, value.toTime().msecsSinceStartOfDay() / 86400000.0);
        return;
    default:
        throw TmError(ErrorNumber::TypeMismatch,
                      QStringLiteral("Type mismatch: a %1 cannot be stored in the database")
                          .arg(QString::fromLatin1(value.typeName())));
    }
}

// The declared size of a text column ("VARCHAR(18)" gives 18), 0 for other types.
int textSizeOf(const QString& declaredType) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:N?VARCHAR|N?CHAR|TEXT|CHARACTER)\\s*\\(\\s*(\\d+)\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(declaredType);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A name as the engine's messages show it, without the quotes it was written with: `"Name"`,
// `[Name]` and `` `Name` `` all give Name.
QString unquotedName(const QString& token) {
    if (token.size() < 2)
        return token;
    const QChar first = token.front();
    const QChar last = token.back();
    if ((first == u'"' || first == u'`') && last == first) {
        QString name = token.mid(1, token.size() - 2);
        return name.replace(QString(2, first), QString(first));
    }
    if (first == u'[' && last == u']')
        return token.mid(1, token.size() - 2);
    return token;
}

QString guardName(const char* kind, const QString& table) {
    return jet::quoted(QStringLiteral("tm_len_%1_%2").arg(QLatin1String(kind), table));
}

} // namespace

// --- Statement ---

Statement::Statement(Connection& connection, const QString& sql)
    : m_connection(connection), m_sql(sql) {
    const QByteArray text = utf8(sql);
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection.handle(), text.constData(), int(text.size()) + 1,
                                      &m_stmt, &tail);
    if (rc != SQLITE_OK)
        connection.raise(rc, sql);
    // One statement per call: a second one after a ";" is refused rather than run unseen.
    if (tail && QString::fromUtf8(tail).trimmed().remove(u';').trimmed().size() > 0) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Only one statement can be run at a time: %1").arg(sql));
    }
    if (!m_stmt)
        throw DaoError(ErrorNumber::EngineError, QStringLiteral("Empty statement: '%1'").arg(sql));
}

Statement::~Statement() {
    if (m_stmt && m_connection.isOpen())
        sqlite3_finalize(m_stmt);
}

sqlite3_stmt* Statement::handle() const {
    if (!m_connection.isOpen())
        throw DaoError::objectClosed();
    return m_stmt;
}

void Statement::bind(const Params& params) {
    sqlite3_stmt* stmt = handle();
    sqlite3_reset(stmt);
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw DaoError(ErrorNumber::TooFewParameters,
                       QStringLiteral("Wrong number of parameters: expected %1, given %2, in: %3")
                           .arg(expected)
                           .arg(params.size())
                           .arg(m_sql));
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params[i]);
}

bool Statement::step() {
    sqlite3_stmt* stmt = handle();
    const int rc = m_connection.step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt);
    m_connection.raise(rc, m_sql);
}

void Statement::reset() {
    if (m_stmt && m_connection.isOpen()) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int Statement::columnCount() const {
    return sqlite3_column_count(handle());
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(handle(), column));
}

QString Statement::columnTable(int column) const {
    const char* table = sqlite3_column_table_name(handle(), column);
    return table ? QString::fromUtf8(table) : QString();
}

QVariant Statement::column(int column) const {
    sqlite3_stmt* stmt = handle();
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                              sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    default:
        return {};
    }
}

// --- Connection ---

Connection::Connection(const QString& path, Access access, bool create, int busyTimeoutMs,
                       Purpose purpose, const QStringList& requiredTables, bool intoEmptyFile)
    : m_path(path), m_inMemory(purpose == Purpose::Memory) {
    if (m_inMemory) {
        // The engine's memory files: every connection of the process by the same name shares
        // one database, locked as a file is, which lasts while any of them is open.
        const QByteArray name =
            "file:/tallymaker/" + QUrl::toPercentEncoding(path) + "?vfs=memdb";
        const int rc = sqlite3_open_v2(name.constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                           SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI,
                                       nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DaoError(ErrorNumber::EngineError,
                           QStringLiteral("Cannot make '%1' in memory: %2")
                               .arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
        }
        configure(access, busyTimeoutMs, purpose, requiredTables);
        return;
    }
    Database::refuseOverlongPath(path);
    Database::refuseCompanionsNotFiles(path);
    const QFileInfo file(path);
    if (create && file.exists() && !(intoEmptyFile && file.isFile() && file.size() == 0))
        throw DaoError(ErrorNumber::DatabaseExists,
                       QStringLiteral("Database already exists: '%1'.").arg(path));
    if (!create && !file.isFile())
        throw DaoError(ErrorNumber::DatabaseFileNotFound,
                       QStringLiteral("Could not find file '%1'.").arg(path));
    // An empty file is no database, although SQLite would take it for a new one.
    if (!create && file.size() == 0)
        throw DaoError(ErrorNumber::UnrecognizedFormat,
                       QStringLiteral("Unrecognized database format '%1'.").arg(path));

    // A file that must hold certain tables is judged first, through a connection of its own
    // that writes nothing: a file that is refused is left exactly as it was found.
    if (purpose == Purpose::Use && !create && !requiredTables.isEmpty())
        judge(path, busyTimeoutMs, requiredTables);

    // The engine opens a file that this process may not write read-only, whatever is asked; by
    // its name it would still make an empty log and the log's index beside a file in
    // write-ahead-log mode, and leave them there, where the next program takes them for another
    // program's. Such a file is opened as a judge opens it, so that nothing is made beside it.
    const bool readOnlyFile =
        purpose == Purpose::Use && !create &&
        ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0;
    const bool judging = purpose == Purpose::Judge || readOnlyFile;
    // The engine's lock of the connection lets a sync of its files run on another thread
    // (syncToDisk()); everything else runs on the connection's own thread.
    const int flags = (judging ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const QByteArray name = judging ? judgingUri(path) : utf8(path);
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Cannot open '%1': %2").arg(path, message));
    }
    try {
        configure(access, busyTimeoutMs, purpose, requiredTables);
    } catch (...) {
        close();
        throw;
    }
}

Connection::~Connection() {
    close();
}

namespace {

// A failure of the disk under the engine by what the system said of it (`systemError`, its
// errno; 0 when unknown): a full disk (3026) and a volume that is read-only (3027) are told as
// such, whichever call met them (a write, a sync); anything else is a disk or network error
// (3043). `what` says what failed, and `words` what was said of it; where the system's errno
// tells the kind, its own words, since the engine's "disk I/O error" would say otherwise.
DaoError diskError(int code, int systemError, const QString& what, const QString& words) {
    const bool full =
        (code & 0xff) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT;
    const bool readOnly = !full && systemError == EROFS;
    const QString said = (full || readOnly) && systemError != 0
                             ? QString::fromLocal8Bit(std::strerror(systemError))
                             : words;
    const QString detail = what.isEmpty() ? said : what + QStringLiteral(": ") + said;
    if (full)
        return DaoError(ErrorNumber::DiskFull,
                        QStringLiteral("Not enough space on disk (%1).").arg(detail));
    if (readOnly)
        return DaoError(ErrorNumber::ReadOnly,
                        QStringLiteral("Cannot update. Database or object is read-only: the disk "
                                       "or the network folder takes no writes (%1).")
                            .arg(detail));
    return DaoError(ErrorNumber::DiskError,
                    QStringLiteral("Disk or network error (%1).").arg(detail));
}

// What the engine's file layer was doing when the disk failed it, by the result's extended code;
// empty when the code does not say.
QString failedDiskStep(int code) {
    switch (code) {
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
        return QStringLiteral("what was written could not be synced to the disk");
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_TRUNCATE:
        return QStringLiteral("the file could not be written");
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
        return QStringLiteral("the file could not be read");
    default:
        return {};
    }
}

// The first bytes of a database file, read through the engine's own file layer: a descriptor of
// ours closed on a file this process holds locks on would drop them all, while the engine keeps
// such a descriptor open until the file's last lock is gone. Shorter when the file is.
QByteArray headerOf(const QString& path, int size) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        return {};
    std::vector<char> handle(size_t(vfs->szOsFile), 0);
    auto* file = reinterpret_cast<sqlite3_file*>(handle.data());
    // The file layer takes a main database's name only in the engine's own form.
    const std::unique_ptr<const char, void (*)(const char*)> name(
        sqlite3_create_filename(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(),
                                "", "", 0, nullptr),
        [](const char* made) { sqlite3_free_filename(made); });
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB;
    if (!name || vfs->xOpen(vfs, name.get(), file, flags, &flags) != SQLITE_OK) {
        if (file->pMethods)
            file->pMethods->xClose(file);
        return {};
    }
    QByteArray header(size, '\0');
    const int rc = file->pMethods->xRead(file, header.data(), size, 0);
    file->pMethods->xClose(file);
    if (rc == SQLITE_OK)
        return header;
    // A short read fills the rest with zeros: the part the file holds is what it has.
    return rc == SQLITE_IOERR_SHORT_READ
               ? header.left(int(qMin<qint64>(QFileInfo(path).size(), size)))
               : QByteArray();
}

} // namespace

QByteArray Connection::judgingUri(const QString& path) {
    const QByteArray header = headerOf(path, 20);
    const bool writeAheadLog = header.size() == 20 && header[18] == 2 && header[19] == 2;
    const bool logBeside = QFileInfo::exists(path + QStringLiteral("-wal")) &&
                           QFileInfo::exists(path + QStringLiteral("-shm"));
    // A read-only connection still writes the log's index (-shm) when it finds the log's writer
    // gone, and makes both files when they are missing; the index is therefore only read and
    // kept in memory, and a file without a readable log is read as the file alone.
    const char* query = !writeAheadLog ? "mode=ro"
                        : logBeside    ? "mode=ro&readonly_shm=1"
                                       : "immutable=1";
    return "file:" + QUrl::toPercentEncoding(path, "/") + '?' + query;
}

void Connection::judge(const QString& path, int busyTimeoutMs, const QStringList& requiredTables) {
    try {
        const Connection judge(path, Access::Shared, false, busyTimeoutMs, Purpose::Judge,
                               requiredTables);
    } catch (const DaoError& error) {
        // A file found damaged, in use or of another kind is refused.
        if (error.number() != ErrorNumber::EngineError)
            throw;
        // What could not be looked at without writing is a rollback journal that only a writer
        // can roll back. The file as it lies may be half written (a change of its tables cut
        // off shows as a damaged schema), so it is judged as it will be once rolled back.
        if (QFileInfo(path + QStringLiteral("-journal")).size() > 0)
            judgeRolledBack(path, busyTimeoutMs, requiredTables);
    }
}

void Connection::judgeRolledBack(const QString& path, int busyTimeoutMs,
                                 const QStringList& requiredTables) {
    Database::removeStaleCopies();
    const RunFolder runtime = PrivateRunFolder();
    if (!runtime.usable())
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Cannot look at '%1': no private folder for its copy: %2.")
                           .arg(path, runtime.problem));
    const ScratchFolder folder(runtime.path, JudgingCopyPrefix());
    if (!folder.isValid())
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Cannot look at '%1': %2.").arg(path, folder.errorString()));
    const QString copy = folder.filePath(QStringLiteral("judged.tsd"));
    // Closing a descriptor of the file drops every lock this process holds on it; the file is
    // read through descriptors of its own only here, where the process holds none: a journal
    // is hot only while nobody is in a transaction on the file, and out of a transaction a
    // connection in rollback-journal mode holds no lock (a file that this layer uses is in
    // write-ahead-log mode and has no journal beside it).
    // The copy is the owner's to write, so that it can be rolled back, whatever the file's own
    // permissions; a file this process has open after all is refused rather than read.
    for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
        const QString source = path + suffix;
        QByteArray bytes;
        std::optional<GateFailure> failure = TryReadFile(source, bytes, Links::Follow);
        if (!failure)
            failure = folder.write(QStringLiteral("judged.tsd") + suffix, bytes);
        if (failure)
            throw DaoError(
                ErrorNumber::EngineError,
                QStringLiteral("Cannot look at '%1': %2.").arg(source, failure->reason()));
    }
    try {
        const Connection judge(copy, Access::Shared, false, busyTimeoutMs,
                               Purpose::JudgeRolledBackCopy, requiredTables);
    } catch (const DaoError& error) {
        QString description = error.description();
        throw DaoError(error.number(), description.replace(copy, path));
    }
}

namespace {

// row_digest(value, ...): a 64-bit FNV-1a digest of its arguments, types and NULLs told apart.
// A view compares it with the digest it last saw to find the rows that changed without reading
// every value back.
void rowDigest(sqlite3_context* context, int count, sqlite3_value** values) {
    quint64 digest = 14695981039346656037ULL;
    const auto mix = [&digest](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            digest ^= bytes[i];
            digest *= 1099511628211ULL;
        }
    };
    for (int k = 0; k < count; ++k) {
        const unsigned char type = static_cast<unsigned char>(sqlite3_value_type(values[k]));
        mix(&type, 1);
        switch (type) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 number = sqlite3_value_int64(values[k]);
            mix(&number, sizeof number);
            break;
        }
        case SQLITE_FLOAT: {
            const double number = sqlite3_value_double(values[k]);
            mix(&number, sizeof number);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* data = type == SQLITE_TEXT
                                   ? static_cast<const void*>(sqlite3_value_text(values[k]))
                                   : sqlite3_value_blob(values[k]);
            const int size = sqlite3_value_bytes(values[k]);
            mix(&size, sizeof size);
            mix(data, size_t(size));
            break;
        }
        default:
            break;
        }
    }
    sqlite3_result_int64(context, static_cast<sqlite3_int64>(digest));
}

} // namespace

void Connection::requireTables(const QStringList& tables) {
    for (const QString& table : tables) {
        sqlite3_stmt* find = nullptr;
        int rc = sqlite3_prepare_v2(
            m_db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", -1,
            &find, nullptr);
        const QByteArray name = table.toUtf8();
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(find, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(find);
        sqlite3_finalize(find);
        if (rc == SQLITE_DONE)
            throw DaoError(ErrorNumber::InputNotFound,
                           QStringLiteral("'%1' has no table '%2'.").arg(m_path, table));
        if (rc != SQLITE_ROW)
            raise(rc);
    }
}

void Connection::configure(Access access, int busyTimeoutMs, Purpose purpose,
                           const QStringList& requiredTables) {
    const bool checkPages = purpose != Purpose::CopySource;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_create_function_v2(m_db, "row_digest", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               rowDigest, nullptr, nullptr, nullptr);
    // A misspelt "Name" must be an error, not silently the text 'Name'.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // An exclusive open does not wait long: whoever has the file open will not let go soon.
    sqlite3_busy_timeout(m_db, access == Access::Exclusive ? ExclusiveWaitMs : busyTimeoutMs);

    const auto openError = [this](int rc) {
        switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DaoError(ErrorNumber::FileInUse,
                            QStringLiteral("Could not use '%1'; file already in use.").arg(m_path));
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return DaoError(ErrorNumber::UnrecognizedFormat,
                            QStringLiteral("Unrecognized database format '%1'.").arg(m_path));
        default:
            return DaoError(ErrorNumber::EngineError,
                            QStringLiteral("Cannot open '%1': %2")
                                .arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_db))));
        }
    };
    const auto run = [&](const char* sql) {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw openError(rc);
    };

    if (access == Access::Exclusive)
        run("PRAGMA locking_mode=EXCLUSIVE");
    // The probe: a damaged file shows here, not at some later statement.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(
        m_db, checkPages ? "PRAGMA quick_check(1)" : "SELECT 'ok' FROM sqlite_master LIMIT 1", -1,
        &probe, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    const QString verdict =
        rc == SQLITE_ROW
            ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(probe, 0)))
            : QString();
    sqlite3_finalize(probe);
    if (!checkPages && rc == SQLITE_DONE)
        rc = SQLITE_ROW; // an empty schema
    else if (rc != SQLITE_ROW)
        throw openError(rc);
    if (checkPages && verdict != QLatin1String("ok"))
        throw openError(SQLITE_CORRUPT);
    requireTables(requiredTables);
    if (purpose == Purpose::Judge || purpose == Purpose::JudgeRolledBackCopy)
        return;
    if (purpose == Purpose::Memory) {
        // Nothing to sync and no one else's lock: no step of it goes through the disk's door.
        run("PRAGMA temp_store=MEMORY");
        setLockWaitLimit(busyTimeoutMs);
        loadQueries();
        return;
    }

    // Durability: a row committed before the base station is told survives a power loss. The
    // engine syncs each commit itself only on a connection out of the log's mode (a file the
    // engine cannot keep in it, a copy's source), whose commits on the window's thread and whose
    // copies run whole on the disk door's thread; a connection in the log's mode turns it off
    // below and syncs each commit itself.
    run("PRAGMA synchronous=FULL");
    m_engineSyncs = sqlite3_db_readonly(m_db, "main") == 0;
    if (purpose == Purpose::Use && m_engineSyncs) {
        const auto journalMode = [&](const char* sql) {
            sqlite3_stmt* mode = nullptr;
            int stepped = sqlite3_prepare_v2(m_db, sql, -1, &mode, nullptr);
            if (stepped == SQLITE_OK)
                stepped = sqlite3_step(mode);
            const QString found =
                stepped == SQLITE_ROW
                    ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)))
                    : QString();
            sqlite3_finalize(mode);
            if (stepped != SQLITE_ROW && stepped != SQLITE_DONE)
                throw openError(stepped);
            return found.toLower();
        };
        // The switch to the log's mode writes the file's header and waits for the disk: through
        // the disk's door, as every such wait of the window's thread.
        QString mode = journalMode("PRAGMA journal_mode");
        if (mode != QLatin1String("wal"))
            RunDiskWait([&] { mode = journalMode("PRAGMA journal_mode=WAL"); });
        if (mode == QLatin1String("wal")) {
            // The engine waits for the disk neither at a commit nor when it starts its log
            // again: each commit is made durable by the connection (syncCommit()), and the log
            // is copied into the file by syncToDisk(), both through the disk's door. Its own
            // copying at a commit is off with the word it takes after each commit.
            run("PRAGMA synchronous=OFF");
            sqlite3_wal_hook(m_db, &Connection::committed, this);
            m_syncsItself = true;
            m_engineSyncs = false;
        }
    }
    run("PRAGMA temp_store=MEMORY");

    if (access == Access::Exclusive) {
        // Take the file for this connection alone now, as the engine of the scoring program
        // refuses an exclusive open while anybody else has the file open.
        run("BEGIN EXCLUSIVE");
        run("COMMIT");
    }
    setLockWaitLimit(busyTimeoutMs);

    Statement tables(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    QStringList names;
    while (tables.step())
        names.append(tables.column(0).toString());
    tables.reset();
    for (const QString& table : names)
        guardTextLengths(table);
    loadQueries();
}

void Connection::close() {
    sqlite3* closing = nullptr;
    {
        const std::lock_guard held(m_closing);
        if (!m_db)
            return;
        m_cache.clear();
        // Recordsets may still hold statements; they are finalized here and refuse to run after.
        while (sqlite3_stmt* stmt = sqlite3_next_stmt(m_db, nullptr))
            sqlite3_finalize(stmt);
        closing = std::exchange(m_db, nullptr);
        m_depth = 0;
    }
    if (m_inMemory) {
        sqlite3_close(closing);
        return;
    }
    if (!m_syncsItself) {
        // A connection that may have written (a compaction's source switched out of the log's
        // mode, a file kept in the journal's mode) may wait for the disk as it closes: through
        // the disk's door. One that only read closes at once.
        if (sqlite3_db_readonly(closing, "main") == 1)
            sqlite3_close(closing);
        else
            RunDiskWait([closing] { sqlite3_close(closing); });
        return;
    }
    // The last connection to the file copies the log into it and removes the log as it closes:
    // with the engine's syncs on for that (nothing committed may go with the log), and through
    // the disk's door. The connection counts as closed meanwhile.
    RunDiskWait([closing] {
        sqlite3_exec(closing, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_close(closing);
    });
}

int Connection::committed(void* connection, sqlite3*, const char*, int frames) {
    auto* const self = static_cast<Connection*>(connection);
    ++self->m_commits;
    self->m_logFrames = frames;
    return SQLITE_OK;
}

void Connection::syncCommit() {
    if (!m_syncsItself || m_syncsHeld > 0 || !m_db || !sqlite3_get_autocommit(m_db))
        return;
    RunDiskWait([this] { syncToDisk(); });
}

void Connection::syncToDisk() {
    const std::lock_guard closing(m_closing);
    if (!m_db)
        throw DaoError::objectClosed();
    // Statements of the connection's own thread wait meanwhile (an engine built without locks
    // gives none, and a no-op here).
    sqlite3_mutex* const engine = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(engine);
    const std::unique_ptr<sqlite3_mutex, void (*)(sqlite3_mutex*)> held(engine,
                                                                        sqlite3_mutex_leave);
    // The engine's own handles of the files: a descriptor of our own would drop the process's
    // locks on the file when closed. The log holds what a commit wrote while the connection
    // keeps one: the file itself is written only by a copy of the log, which syncs it with the
    // engine's syncs on (below, and at the close), so a commit waits for one sync, not two. A
    // connection without an open log syncs the file itself.
    const auto engineFile = [this](int which) -> sqlite3_file* {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(m_db, "main", which, &file) != SQLITE_OK || !file ||
            !file->pMethods)
            return nullptr;
        return file;
    };
    sqlite3_file* const log = engineFile(SQLITE_FCNTL_JOURNAL_POINTER);
    sqlite3_file* const itself =
        log && m_syncsItself ? nullptr : engineFile(SQLITE_FCNTL_FILE_POINTER);
    for (sqlite3_file* const file : {log, itself}) {
        if (!file)
            continue;
        const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
        if (rc != SQLITE_OK) {
            // What the system said of the failed sync: a full disk fails a sync too, when the
            // file system finds no room for what it held back.
            int systemError = 0;
            if (file->pMethods->xFileControl(file, SQLITE_FCNTL_LAST_ERRNO, &systemError) !=
                SQLITE_OK)
                systemError = 0;
            throw diskError(rc, systemError,
                            QStringLiteral("what was written could not be synced to the disk"),
                            systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                                             : QString::fromUtf8(sqlite3_errstr(rc)));
        }
    }
    if (!m_syncsItself || m_logFrames < CopyLogFrames)
        return;
    // A long log is copied into the file here rather than at a commit, with the engine's syncs
    // on for the copy: the log on the disk before the file is written, the file before the log
    // starts again. A copy that cannot run now (a reader of the log, a transaction of the
    // connection's own) is tried at a later sync, as the engine would.
    if (sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
}

sqlite3* Connection::handle() const {
    if (!m_db)
        throw DaoError::objectClosed();
    return m_db;
}

std::shared_ptr<Statement> Connection::cached(const QString& sql) {
    auto it = m_cache.find(sql);
    if (it != m_cache.end())
        return *it;
    if (m_cache.size() >= StatementCacheSize)
        m_cache.clear();
    auto statement = std::make_shared<Statement>(*this, sql);
    return *m_cache.insert(sql, std::move(statement));
}

int Connection::execute(const QString& sql, const Params& params) {
    materializeRuntimeQueries(sql);
    // Held while it runs: a wait for a lock inside lets other statements fill the cache anew.
    std::shared_ptr<Statement> statement;
    try {
        statement = cached(sql);
    } catch (const DaoError& error) {
        if (error.number() != ErrorNumber::InputNotFound)
            throw;
        // A query saved by another connection since this one loaded the catalog.
        loadQueries();
        materializeRuntimeQueries(sql);
        statement = cached(sql);
    }
    statement->bind(params);
    try {
        while (statement->step()) {
        }
    } catch (...) {
        statement->reset();
        throw;
    }
    statement->reset();
    return changes();
}

QVariant Connection::lookup(const QString& sql, const Params& params) {
    auto statement = prepare(sql, params);
    return statement->step() ? statement->column(0) : QVariant();
}

std::unique_ptr<Statement> Connection::prepare(const QString& sql, const Params& params) {
    auto statement = prepareWithQueries(sql);
    statement->bind(params);
    return statement;
}

std::unique_ptr<Statement> Connection::prepareWithQueries(const QString& sql) {
    materializeRuntimeQueries(sql);
    try {
        return std::make_unique<Statement>(*this, sql);
    } catch (const DaoError& error) {
        if (error.number() != ErrorNumber::InputNotFound)
            throw;
        loadQueries();
        materializeRuntimeQueries(sql);
        return std::make_unique<Statement>(*this, sql);
    }
}

int Connection::changes() const {
    return sqlite3_changes(handle());
}

qint64 Connection::lastInsertId() const {
    return sqlite3_last_insert_rowid(handle());
}

void Connection::raise(int code, const QString& sql) const {
    const QString message =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    const QString where = sql.isEmpty() ? QString() : QStringLiteral(" (in: %1)").arg(sql);
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw DaoError(ErrorNumber::DuplicateKey,
                           QStringLiteral("The changes you requested to the table were not "
                                          "successful because they would create duplicate values "
                                          "in the index, primary key, or relationship (%1).")
                               .arg(message));
        if (code == SQLITE_CONSTRAINT_NOTNULL)
            throw DaoError(
                ErrorNumber::FieldRequired,
                QStringLiteral("The field cannot contain a Null value (%1).").arg(message));
        if (message.startsWith(TooLongMarker))
            throw DaoError(ErrorNumber::FieldTooSmall,
                           QStringLiteral("The field '%1' is too small to accept the amount of "
                                          "data you attempted to add. Try inserting or pasting "
                                          "less data.")
                               .arg(message.mid(TooLongMarker.size())));
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DaoError(ErrorNumber::Locked,
                       QStringLiteral("Could not update; currently locked (%1).").arg(message));
    case SQLITE_READONLY:
        throw DaoError(
            ErrorNumber::ReadOnly,
            QStringLiteral("Cannot update. Database or object is read-only (%1).").arg(message));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw DaoError(ErrorNumber::DamagedDatabase,
                       QStringLiteral("Cannot open database '%1'. It may not be a database that "
                                      "your application recognizes, or the file may be corrupt.")
                           .arg(m_path));
    case SQLITE_FULL:
        throw DaoError(ErrorNumber::DiskFull, QStringLiteral("Not enough space on disk."));
    case SQLITE_IOERR:
        throw diskError(code, m_db ? sqlite3_system_errno(m_db) : 0, failedDiskStep(code), message);
    case SQLITE_ERROR: {
        static const QRegularExpression noTable(QStringLiteral("^no such (?:table|view): (.*)$"));
        static const QRegularExpression tableExists(
            QStringLiteral("^(?:table|view) (.*) already exists$"));
        if (const auto match = noTable.match(message); match.hasMatch()) {
            QString name = match.captured(1);
            if (name.startsWith(QLatin1String("main.")) || name.startsWith(QLatin1String("temp.")))
                name = name.mid(name.indexOf(u'.') + 1);
            throw DaoError(ErrorNumber::InputNotFound,
                           QStringLiteral("The database engine cannot find the input table or "
                                          "query '%1'.%2")
                               .arg(name, where));
        }
        if (const auto match = tableExists.match(message); match.hasMatch())
            throw DaoError(
                ErrorNumber::TableExists,
                QStringLiteral("Table '%1' already exists.").arg(unquotedName(match.captured(1))));
        break;
    }
    default:
        break;
    }
    throw DaoError(ErrorNumber::EngineError, message + where);
}

// --- Transactions ---

int Connection::step(sqlite3_stmt* statement) {
    if (engineSyncsIn(statement))
        return stepInDoor(statement);
    const unsigned commitsBefore = m_commits;
    const int rc = stepInLockWait(statement);
    if (m_commits != commitsBefore)
        syncCommit();
    return rc;
}

bool Connection::engineSyncsIn(sqlite3_stmt* statement) const {
    if (!m_engineSyncs || !WindowWait::onWindowThread())
        return false;
    // Outside a transaction a statement that writes commits as it ends; inside one, only the
    // transaction's end does.
    if (sqlite3_get_autocommit(m_db))
        return !sqlite3_stmt_readonly(statement);
    const QByteArray sql = QByteArray(sqlite3_sql(statement)).trimmed().toUpper();
    return sql.startsWith("COMMIT") || sql.startsWith("END");
}

int Connection::stepInDoor(sqlite3_stmt* statement) {
    sqlite3_busy_timeout(m_db, LockWait::windowLimitMs(m_busyTimeoutMs));
    int rc = SQLITE_ERROR;
    try {
        RunDiskWait([&rc, statement] { rc = sqlite3_step(statement); });
    } catch (...) {
        if (m_db)
            sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        throw;
    }
    // A close of the connection meanwhile finalized the statement: raised as closed.
    sqlite3_busy_timeout(handle(), m_busyTimeoutMs);
    return rc;
}

int Connection::stepInLockWait(sqlite3_stmt* statement) {
    if (!LockWait::windowWaits(m_db, statement, m_busyTimeoutMs))
        return sqlite3_step(statement);
    // The engine does not wait on the window's thread: the window waits, between tries.
    sqlite3_busy_timeout(m_db, 0);
    const auto engineWaitBack = [this] {
        if (m_db)
            sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    };
    int rc = SQLITE_BUSY;
    try {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_BUSY) {
            LockWait wait(m_busyTimeoutMs);
            // A close of the connection meanwhile finalized the statement: raised as closed.
            while (rc == SQLITE_BUSY && wait.next()) {
                handle();
                rc = sqlite3_step(statement);
            }
        }
    } catch (...) {
        engineWaitBack();
        throw;
    }
    engineWaitBack();
    return rc;
}

int Connection::setLockWaitLimit(int milliseconds) {
    const int before = m_busyTimeoutMs;
    sqlite3_busy_timeout(handle(), milliseconds);
    m_busyTimeoutMs = milliseconds;
    return before;
}

void Connection::begin() {
    if (m_depth == 0 && !sqlite3_get_autocommit(handle()))
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("A transaction was begun outside the transaction guard."));
    execute(m_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                         : QStringLiteral("SAVEPOINT tm_sp%1").arg(m_depth));
    ++m_depth;
}

void Connection::commit() {
    if (m_depth == 0)
        throw DaoError(ErrorNumber::EngineError, QStringLiteral("No transaction to commit."));
    try {
        execute(m_depth == 1 ? QStringLiteral("COMMIT")
                             : QStringLiteral("RELEASE tm_sp%1").arg(m_depth - 1));
    } catch (...) {
        // Committed, but not made durable: the transaction has ended all the same.
        if (m_db && sqlite3_get_autocommit(m_db))
            m_depth = 0;
        throw;
    }
    --m_depth;
}

void Connection::rollback() {
    if (m_depth == 0 || !m_db)
        return;
    --m_depth;
    if (sqlite3_get_autocommit(m_db)) {
        // The engine already rolled the whole transaction back (a full disk, for example).
        m_depth = 0;
        return;
    }
    if (m_depth == 0) {
        execute(QStringLiteral("ROLLBACK"));
    } else {
        execute(QStringLiteral("ROLLBACK TO tm_sp%1").arg(m_depth));
        execute(QStringLiteral("RELEASE tm_sp%1").arg(m_depth));
    }
}

// --- Text lengths ---

void Connection::guardTextLengths(const QString& table) {
    dropTextGuards(table);
    Statement columns(*this, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
    columns.bind({table});
    // An update is refused only for a text it changes: a row that another program filled
    // beyond a field's size still takes changes to its other fields.
    QString inserted;
    QString updated;
    while (columns.step()) {
        const QString field = columns.column(0).toString();
        const int size = textSizeOf(columns.column(1).toString());
        if (size <= 0)
            continue;
        const QString tooLong =
            QStringLiteral("length(NEW.%1)>%2").arg(jet::quoted(field), QString::number(size));
        const QString raise = QStringLiteral(" THEN RAISE(ABORT,%1)")
                                  .arg(sqlLiteralText(TooLongMarker + table + u'.' + field));
        inserted += QStringLiteral(" WHEN ") + tooLong + raise;
        updated += QStringLiteral(" WHEN %1 AND NEW.%2 IS NOT OLD.%2 COLLATE BINARY")
                       .arg(tooLong, jet::quoted(field)) +
                   raise;
    }
    columns.reset();
    if (inserted.isEmpty())
        return;
    for (const auto& [event, cases] :
         {std::pair{"INSERT", inserted}, std::pair{"UPDATE", updated}}) {
        const QString sql =
            QStringLiteral(
                "CREATE TEMP TRIGGER %1 BEFORE %2 ON main.%3 BEGIN SELECT CASE%4 END; END")
                .arg(guardName(event, table), QLatin1String(event), jet::quoted(table), cases);
        execute(sql);
    }
}

void Connection::dropTextGuards(const QString& table) {
    for (const char* event : {"INSERT", "UPDATE"})
        execute(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(guardName(event, table)));
}

// --- Saved queries ---

const QString& Connection::catalogTable() {
    static const QString name = QStringLiteral("MSysQueryDefs");
    return name;
}

void Connection::loadQueries() {
    for (auto it = m_queries.begin(); it != m_queries.end();) {
        if (it->scope == QueryScope::File)
            it = m_queries.erase(it);
        else
            ++it;
    }
    const bool hasCatalog =
        lookup(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
               {catalogTable()})
            .toInt() > 0;
    if (hasCatalog) {
        Statement rows(
            *this,
            QStringLiteral("SELECT \"Name\", \"SQL\" FROM %1").arg(jet::quoted(catalogTable())));
        while (rows.step()) {
            SavedQuery saved;
            saved.name = rows.column(0).toString();
            saved.text = rows.column(1).toString();
            try {
                saved.query = jet::translate(saved.text);
            } catch (const DaoError&) {
                continue; // a text this layer cannot read is left alone
            }
            m_queries.insert(saved.name.toLower(), saved);
        }
    }
    classifyQueries();
    dropStaleQueries();
}

QString Connection::viewStatement(const SavedQuery& query) {
    return QStringLiteral("CREATE VIEW %1 AS %2").arg(jet::quoted(query.name), query.query.sql);
}

// The catalogue only records how a view of the file came about. Another program may have dropped
// the view, or made one of the same name with another text: then the entry no longer stands for
// what the file holds, and the view (if any) counts as one made without this layer.
void Connection::dropStaleQueries() {
    QHash<QString, QString> views;
    Statement rows(*this, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='view'"));
    while (rows.step())
        views.insert(rows.column(0).toString().toLower(), rows.column(1).toString());
    rows.reset();
    bool dropped = false;
    for (auto it = m_queries.begin(); it != m_queries.end();) {
        const bool stale = it->scope == QueryScope::File && !it->runtime &&
                           views.value(it.key()) != viewStatement(*it);
        if (stale) {
            it = m_queries.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    if (dropped)
        classifyQueries();
}

bool Connection::dependsOnRuntime(const SavedQuery& query, int depth) const {
    if (query.query.crosstab)
        return true;
    if (depth > 32)
        return false;
    for (const QString& name : query.query.names) {
        const auto it = m_queries.constFind(name);
        if (it != m_queries.constEnd() && it->name.toLower() != query.name.toLower() &&
            dependsOnRuntime(*it, depth + 1))
            return true;
    }
    return false;
}

void Connection::classifyQueries() {
    m_hasRuntime = false;
    for (auto it = m_queries.begin(); it != m_queries.end(); ++it) {
        it->runtime = dependsOnRuntime(*it, 0);
        m_hasRuntime = m_hasRuntime || it->runtime;
    }
}

void Connection::materializeRuntimeQueries(const QString& sql) {
    if (!m_hasRuntime || m_materializing)
        return;
    QStringList keys;
    for (auto it = m_queries.cbegin(); it != m_queries.cend(); ++it) {
        if (it->runtime && sql.contains(it->name, Qt::CaseInsensitive))
            keys.append(it.key());
    }
    for (const QString& key : keys)
        materialize(key, 0);
}

void Connection::materialize(const QString& key, int depth) {
    // The statements that build the views must not set off another round of building.
    const bool outer = !m_materializing;
    m_materializing = true;
    struct Reset {
        bool& flag;
        bool outer;
        ~Reset() {
            if (outer)
                flag = false;
        }
    } reset{m_materializing, outer};
    if (depth > 32)
        throw DaoError(ErrorNumber::EngineError,
                       QStringLiteral("Saved queries refer to each other in a circle."));
    const SavedQuery query = m_queries.value(key);
    for (const QString& name : query.query.names) {
        const auto it = m_queries.constFind(name);
        if (name != key && it != m_queries.constEnd() && it->runtime)
            materialize(name, depth + 1);
    }
    QString sql = query.query.sql;
    if (query.query.crosstab) {
        QStringList columns;
        std::vector<std::optional<qint64>> wholeNumbers;
        Statement values(*this, jet::pivotValuesSql(query.query));
        while (values.step()) {
            const QVariant stored = values.column(0);
            const Value value(stored);
            columns.append(value.isNull() ? QStringLiteral("<>") : value.toText());
            const bool whole =
                stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int;
            wholeNumbers.push_back(whole ? std::optional<qint64>(stored.toLongLong())
                                         : std::nullopt);
        }
        values.reset();
        sql = jet::crosstabSql(query.query, columns, wholeNumbers);
    }
    if (m_materialized.value(key) == sql)
        return;
    execute(QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(jet::quoted(query.name)));
    m_materialized.remove(key);
    execute(QStringLiteral("CREATE TEMP VIEW %1 AS %2").arg(jet::quoted(query.name), sql));
    m_materialized.insert(key, sql);
}

QStringList Connection::queryNames() {
    loadQueries();
    QStringList names;
    for (const SavedQuery& query : std::as_const(m_queries))
        names.append(query.name);
    // Views that another program made without this layer are saved queries too.
    Statement views(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type='view'"));
    while (views.step()) {
        const QString name = views.column(0).toString();
        if (!m_queries.contains(name.toLower()))
            names.append(name);
    }
    views.reset();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

std::optional<QueryDef> Connection::findQuery(const QString& name) {
    loadQueries();
    const auto it = m_queries.constFind(name.toLower());
    if (it != m_queries.constEnd())
        return QueryDef{it->name, it->text};
    Statement view(*this, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='view' "
                                         "AND name=? COLLATE NOCASE"));
    view.bind({name});
    if (!view.step())
        return std::nullopt;
    static const QRegularExpression as(QStringLiteral("\\bAS\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString text = view.column(1).toString();
    const auto match = as.match(text);
    return QueryDef{view.column(0).toString(),
                    match.hasMatch() ? text.mid(match.capturedEnd()).trimmed() : text};
}

void Connection::createView(const SavedQuery& query) {
    const QString name = jet::quoted(query.name);
    if (query.runtime) {
        materialize(query.name.toLower(), 0);
    } else if (query.scope == QueryScope::File) {
        execute(viewStatement(query));
    } else {
        execute(QStringLiteral("CREATE TEMP VIEW %1 AS %2").arg(name, query.query.sql));
    }
    // A query on a table that does not exist fails here, at its creation.
    Statement check(*this, QStringLiteral("SELECT * FROM %1").arg(name));
}

void Connection::createQuery(const QueryDef& definition, QueryScope scope) {
    const bool taken =
        findQuery(definition.name).has_value() ||
        lookup(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name=? COLLATE NOCASE"),
               {definition.name})
                .toInt() > 0;
    if (taken)
        throw DaoError(ErrorNumber::ObjectExists,
                       QStringLiteral("Object '%1' already exists.").arg(definition.name));
    SavedQuery saved;
    saved.name = definition.name;
    saved.text = definition.sql;
    saved.scope = scope;
    saved.query = jet::translate(definition.sql);
    const QString key = saved.name.toLower();
    m_queries.insert(key, saved);
    classifyQueries();
    saved.runtime = m_queries.value(key).runtime;

    const bool ownTransaction = scope == QueryScope::File;
    if (ownTransaction)
        begin();
    try {
        if (scope == QueryScope::File) {
            execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Name\" VARCHAR(64) COLLATE "
                                   "NOCASE PRIMARY KEY, \"SQL\" LONGTEXT)")
                        .arg(jet::quoted(catalogTable())));
            // An entry of this name left without its view gives way.
            execute(
                QStringLiteral("DELETE FROM %1 WHERE \"Name\"=?").arg(jet::quoted(catalogTable())),
                {saved.name});
            execute(QStringLiteral("INSERT INTO %1 (\"Name\", \"SQL\") VALUES (?, ?)")
                        .arg(jet::quoted(catalogTable())),
                    {saved.name, saved.text});
        }
        createView(saved);
        if (ownTransaction)
            commit();
    } catch (...) {
        m_queries.remove(key);
        classifyQueries();
        if (m_materialized.remove(key) > 0 || scope == QueryScope::Connection) {
            try {
                execute(QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(jet::quoted(saved.name)));
            } catch (const DaoError&) {
                // The first failure is the one raised below; a temporary view that cannot be
                // dropped goes with the connection, and the query list no longer names it.
            }
        }
        if (ownTransaction)
            rollback();
        throw;
    }
}

void Connection::deleteQuery(const QString& name) {
    const std::optional<QueryDef> found = findQuery(name);
    if (!found)
        throw DaoError::itemNotFound(name);
    const QString key = found->name.toLower();
    const auto it = m_queries.constFind(key);
    const QString quotedName = jet::quoted(found->name);
    // Dropping a run-time view must not build it first: its base may be gone already.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_materializing, std::exchange(m_materializing, true)};
    if (it == m_queries.constEnd() || it->scope == QueryScope::File) {
        begin();
        try {
            execute(QStringLiteral("DROP VIEW IF EXISTS main.%1").arg(quotedName));
            if (it != m_queries.constEnd())
                execute(QStringLiteral("DELETE FROM %1 WHERE \"Name\"=?")
                            .arg(jet::quoted(catalogTable())),
                        {found->name});
            commit();
        } catch (...) {
            rollback();
            throw;
        }
    }
    if (it != m_queries.constEnd() && (it->scope == QueryScope::Connection || it->runtime))
        execute(QStringLiteral("DROP VIEW IF EXISTS temp.%1").arg(quotedName));
    m_materialized.remove(key);
    m_queries.remove(key);
    classifyQueries();
}

} // namespace tally::db::detail
