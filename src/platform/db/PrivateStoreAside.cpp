#include "platform/db/PrivateStoreAside.h"

#include "platform/Clock.h"
#include "platform/HeldFiles.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally::db {

namespace {

const QString kLayout = QStringLiteral("Layout");

bool unreadable(const TmError& error) {
    return error.number() == ErrorNumber::DamagedDatabase ||
           error.number() == ErrorNumber::UnrecognizedFormat;
}

// Read, but refused the first write: the file itself cannot be written.
bool unwritable(const TmError& error) {
    return error.number() == ErrorNumber::ReadOnly;
}

// The write probe's size: the store's first write makes a table; the probe makes one too.
constexpr qint64 kProbeBytes = 1;

const QString kEngineSuffixes[] = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};

// Why the store at `path` is not a file of its own: its name, or the name of an engine file
// beside it, is a symbolic link or a file with other names (a hard link), which may well be the
// open session's, or holds no regular file (a pipe, a folder), which the engine cannot use.
// Empty when it is one, or there is none.
QString linkProblem(const QString& path) {
    for (const QString& suffix : kEngineSuffixes) {
        struct stat status {};
        if (::lstat(QFile::encodeName(path + suffix).constData(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode))
            return QStringLiteral("%1 is a symbolic link").arg(path + suffix);
        if (S_ISREG(status.st_mode) && status.st_nlink > 1)
            return QStringLiteral("%1 has other names (a hard link)").arg(path + suffix);
        if (!S_ISREG(status.st_mode))
            return QStringLiteral("%1 is no regular file").arg(path + suffix);
    }
    return {};
}

// Narrows the store's files to their owner, each through a descriptor of its own, before the
// engine opens them: never by name, which may since be another file's. A store this process
// has open already was narrowed as it opened it and is left alone: a descriptor of it closed
// would drop the engine's locks.
void narrowToOwner(const QString& path) {
    if (IsHeldByThisProcess(path))
        return;
    for (const QString& suffix : kEngineSuffixes) {
        const int fd = ::open(QFile::encodeName(path + suffix).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
            status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
}

// Opens the store, or makes it: a missing store is first made an empty file of the owner's
// alone, which the engine then takes as a new database, so the store and the engine's files
// beside it (which take its mode) are never open to others, not even for a moment.
Database openOrMake(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return Database::create(path); // raises what the engine says of the folder
    narrowToOwner(path);
    struct stat status {};
    // A store left empty by a creation cut short is made anew in the same file.
    if (::lstat(native.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size == 0)
        return Database::createInEmptyFile(path);
    return Database::open(path);
}

QString asideName(const QString& path, const QString& why) {
    return path + u'.' + why + u'-' +
           Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// Moves the engine's log and index files of the store beside the one moved to `aside`; a link
// among them is moved as it is, never what it names.
void moveEngineFiles(const QString& path, const QString& aside) {
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        ::rename(QFile::encodeName(path + suffix).constData(),
                 QFile::encodeName(aside + suffix).constData());
}

int layoutOf(Database& database) {
    const std::optional<Property> layout = database.property(kLayout);
    return layout ? layout->value.toInt() : 0;
}

// The layout of the store at the path; nothing when there is none or it cannot be read (the
// open then finds out why).
std::optional<int> storedLayout(const QString& path) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        Database database = Database::open(path);
        return layoutOf(database);
    } catch (const TmError&) {
        return std::nullopt;
    }
}

// Only a folder of this user's alone keeps the program's stores: in another, someone else could
// put a link in the store's place, or read what it holds. Asked before anything of the folder is
// looked at, moved or opened: a refused folder is left as it is.
void refuseForeignFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (const QString problem = OwnFolderProblem(folder); !problem.isEmpty()) {
        SayFolderNotUsed(problem, FolderUse::DataFiles);
        throw TmError(ErrorNumber::PathFileAccess,
                      QStringLiteral("The store %1 is not kept: its folder is not this user's "
                                     "alone (%2)")
                          .arg(path, problem),
                      QStringLiteral("OpenPrivateStore"));
    }
}

const QString kInMemory = QStringLiteral(" (in memory only)");

} // namespace

QString PrivateStorePath(const QString& file) {
    if (const QString folder = OwnDataFolder(); !folder.isEmpty())
        return JoinPath(folder, file);
    return file + kInMemory;
}

bool KeptInMemory(const QString& path) {
    // Every store's file has an absolute path: a name that is none stands for no file.
    return !path.startsWith(u'/') && path.endsWith(kInMemory);
}

Database openPrivateStore(const QString& path, const std::vector<TableDef>& tables) {
    Database database;
    if (KeptInMemory(path)) {
        database = Database::inMemory(path);
    } else {
        refuseForeignFolder(path);
        database = openOrMake(path);
    }
    Transaction transaction(database);
    for (const TableDef& table : tables) {
        const std::optional<TableDef> existing = database.findTableDef(table.name);
        if (!existing) {
            database.createTable(table);
            continue;
        }
        // A store an earlier version of the program made gets the fields added since, empty.
        for (const FieldDef& field : table.fields)
            if (!existing->field(field.name))
                database.appendField(table.name, field);
    }
    transaction.commit();
    return database;
}

QString OpenedPrivateStore::setAsideNotice(const QString& path) const {
    if (!linked.isEmpty())
        return QStringLiteral("the store %1 is not a file of its own (%2) and was moved aside as "
                              "it is to %3; a new one is made")
            .arg(path, linked, setAsideTo);
    if (newerLayout)
        return QStringLiteral("the store %1 was written by a newer version of the program (its "
                              "layout %2) and was moved aside as it is to %3; a new one is made")
            .arg(path, QString::number(*newerLayout), setAsideTo);
    const bool read = setAsideFor && !unreadable(*setAsideFor);
    return QStringLiteral("the store %1 cannot be %2 and was moved aside to %3; a new one is "
                          "made")
        .arg(path, read ? QStringLiteral("written") : QStringLiteral("read"), setAsideTo);
}

OpenedPrivateStore openPrivateStoreOrSetAside(const QString& path,
                                              const std::vector<TableDef>& tables) {
    // Nothing to set aside in memory: it holds only what this process put there.
    if (KeptInMemory(path))
        return {openPrivateStore(path, tables), {}, std::nullopt, std::nullopt, {}};
    refuseForeignFolder(path);
    // A link in the store's place, or beside it, is moved aside by its own name, never opened:
    // the file it names (the open session, perhaps) keeps its bytes, its mode and its locks.
    if (const QString linked = linkProblem(path); !linked.isEmpty()) {
        const QString aside = asideName(path, QStringLiteral("linked"));
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) !=
                0 &&
            errno != ENOENT)
            throw TmError(ErrorNumber::PathFileAccess,
                          QStringLiteral("the store %1 is not a file of its own (%2); it cannot "
                                         "be moved aside to %3")
                              .arg(path, linked, aside),
                          QStringLiteral("OpenPrivateStore"));
        moveEngineFiles(path, aside);
        OpenedPrivateStore opened{openPrivateStore(path, tables), aside, std::nullopt,
                                  std::nullopt, linked};
        opened.database.proveWritable(kProbeBytes);
        return opened;
    }
    // The engine deletes the log file of a store it could not read as it closes it: a second
    // name keeps the log's content for the look by hand, until the store opened.
    const QString wal = path + QStringLiteral("-wal");
    const QString heldWal = wal + QStringLiteral(".held");
    QFile::remove(heldWal);
    const bool held = QFileInfo::exists(wal) && ::link(QFile::encodeName(wal).constData(),
                                                       QFile::encodeName(heldWal).constData()) == 0;
    try {
        OpenedPrivateStore opened{openPrivateStore(path, tables), {}, std::nullopt, std::nullopt,
                                  {}};
        // The first write's failure shows at the open, not at the first record to be kept.
        opened.database.proveWritable(kProbeBytes);
        if (held)
            QFile::remove(heldWal);
        return opened;
    } catch (const TmError& error) {
        if (!unreadable(error) && !unwritable(error)) {
            if (held)
                QFile::remove(heldWal);
            throw;
        }
        const QString aside = asideName(
            path, unreadable(error) ? QStringLiteral("unreadable") : QStringLiteral("unwritable"));
        if (!QFile::rename(path, aside))
            throw TmError(error.number(), QStringLiteral("%1; it cannot be moved aside to %2")
                                              .arg(error.description(), aside));
        if (held) {
            QFile::remove(wal);
            QFile::rename(heldWal, aside + QStringLiteral("-wal"));
        }
        moveEngineFiles(path, aside);
        return {openPrivateStore(path, tables), aside, error, std::nullopt, {}};
    }
}

OpenedPrivateStore openPrivateStoreOrSetAside(const QString& path,
                                              const std::vector<TableDef>& tables,
                                              const StoreLayout& layout) {
    if (!KeptInMemory(path))
        refuseForeignFolder(path);
    // A store that is a link is never opened to read its layout: it is moved aside below.
    if (const std::optional<int> stored = !KeptInMemory(path) && linkProblem(path).isEmpty()
                                              ? storedLayout(path)
                                              : std::nullopt;
        stored && *stored > layout.current) {
        const QString aside = asideName(path, QStringLiteral("newer"));
        if (!QFile::rename(path, aside))
            throw TmError(ErrorNumber::PathFileAccess,
                          QStringLiteral("the store %1 of a newer layout (%2) cannot be moved "
                                         "aside to %3")
                              .arg(path, QString::number(*stored), aside));
        moveEngineFiles(path, aside);
        return {openPrivateStore(path, tables), aside, std::nullopt, *stored, {}};
    }
    OpenedPrivateStore opened = openPrivateStoreOrSetAside(path, tables);
    // Under the write lock: a second instance opening the store at the same time waits, then
    // finds it upgraded.
    Transaction transaction(opened.database);
    const int from = layoutOf(opened.database);
    if (from < layout.current) {
        layout.upgrade(opened.database, from);
        if (opened.database.property(kLayout))
            opened.database.setProperty(kLayout, layout.current);
        else
            opened.database.appendProperty({kLayout, int(FieldType::Long), layout.current});
    }
    transaction.commit();
    return opened;
}

} // namespace tally::db
