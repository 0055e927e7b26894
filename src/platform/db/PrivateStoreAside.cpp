#include "platform/db/PrivateStoreAside.h"

#include "platform/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace tally::db {

namespace {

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

} // namespace

QString OpenedPrivateStore::setAsideNotice(const QString& path) const {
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
        OpenedPrivateStore opened{openPrivateStore(path, tables), {}, std::nullopt};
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
        const QString aside =
            path +
            (unreadable(error) ? QStringLiteral(".unreadable-") : QStringLiteral(".unwritable-")) +
            Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (!QFile::rename(path, aside))
            throw TmError(error.number(), QStringLiteral("%1; it cannot be moved aside to %2")
                                              .arg(error.description(), aside));
        if (held) {
            QFile::remove(wal);
            QFile::rename(heldWal, aside + QStringLiteral("-wal"));
        }
        for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFileInfo::exists(path + suffix))
                QFile::rename(path + suffix, aside + suffix);
        return {openPrivateStore(path, tables), aside, error};
    }
}

} // namespace tally::db
