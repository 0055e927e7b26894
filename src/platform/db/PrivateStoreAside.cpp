#include "platform/db/PrivateStoreAside.h"

#include "platform/Clock.h"

#include <QFile>
#include <QFileInfo>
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

// Raises what the first write would raise: a store that can be read but not written shows at
// its open, not at the first page it was to keep. Rolled back, the probe writes nothing.
void probeWrite(Database& database) {
    Transaction probe(database);
    database.execute(QStringLiteral(R"(CREATE TABLE "WriteProbe" ("ID" INTEGER))"));
    probe.rollback();
}

QString asideName(const QString& path, const QString& why) {
    return path + u'.' + why + u'-' +
           Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// Moves the engine's log and index files of the store beside the one moved to `aside`.
void moveEngineFiles(const QString& path, const QString& aside) {
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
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

} // namespace

QString OpenedPrivateStore::setAsideNotice(const QString& path) const {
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
    // The engine deletes the log file of a store it could not read as it closes it: a second
    // name keeps the log's content for the look by hand, until the store opened.
    const QString wal = path + QStringLiteral("-wal");
    const QString heldWal = wal + QStringLiteral(".held");
    QFile::remove(heldWal);
    const bool held = QFileInfo::exists(wal) && ::link(QFile::encodeName(wal).constData(),
                                                       QFile::encodeName(heldWal).constData()) == 0;
    try {
        OpenedPrivateStore opened{openPrivateStore(path, tables), {}, std::nullopt, std::nullopt};
        probeWrite(opened.database);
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
        return {openPrivateStore(path, tables), aside, error, std::nullopt};
    }
}

OpenedPrivateStore openPrivateStoreOrSetAside(const QString& path,
                                              const std::vector<TableDef>& tables,
                                              const StoreLayout& layout) {
    if (const std::optional<int> stored = storedLayout(path); stored && *stored > layout.current) {
        const QString aside = asideName(path, QStringLiteral("newer"));
        if (!QFile::rename(path, aside))
            throw TmError(ErrorNumber::PathFileAccess,
                          QStringLiteral("the store %1 of a newer layout (%2) cannot be moved "
                                         "aside to %3")
                              .arg(path, QString::number(*stored), aside));
        moveEngineFiles(path, aside);
        return {openPrivateStore(path, tables), aside, std::nullopt, *stored};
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
