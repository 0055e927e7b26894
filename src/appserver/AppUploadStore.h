#pragma once

#include "platform/db/Database.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tally {

// One upload still to be made, as the store keeps it.
struct StoredUpload {
    qint64 id = 0; // given by the store, rising: the order the entries were added in
    int queue = 0; // cAppUploadQueue::Queue
    QString sessionGuid;
    QByteArray items; // the entry's list as JSON
};

// The uploads of one session database that the app server has not yet confirmed, in the file
// "AppUploads.db" in the data folder: an SQLite file of the program's own (WAL, synchronous
// FULL), outside the session database, readable by this user alone. An entry is on the disk
// before `add` returns and stays until `remove`, so a close, a crash or a kill -9 loses none.
// The session's file and the instance (the concurrent instance keeps its own) key the entries.
// Beside them the store keeps, per session file and instance, the highest ReceivedData ID
// handed to the queue (the result mark), moved in the transaction that stores the results'
// entries: the results a killed read pass stored above it are the ones not yet queued.
class AppUploadStore {
public:
    // "<data folder>/AppUploads.db".
    static QString defaultPath();
    // Opens the file, making it (and its table) when missing. Errors reach the caller.
    static AppUploadStore open(const QString& sessionFile, int instance,
                               const QString& path = defaultPath());

    // Committed to the disk when it returns; errors reach the caller, and then nothing was added.
    qint64 add(int queue, const QString& sessionGuid, const QByteArray& items);
    // The entries of one queue and, when `resultMark` is above it, the result mark, in one
    // transaction; the entries' IDs in their order.
    struct NewEntry {
        QString sessionGuid;
        QByteArray items;
    };
    std::vector<qint64> addAll(int queue, const std::vector<NewEntry>& entries, qint64 resultMark);
    // Nothing while this session file and instance have none yet.
    std::optional<qint64> resultMark();
    // Sets the mark unless there is one.
    void startResultMark(qint64 resultMark);
    void remove(qint64 id);
    // Whether the entry is still waiting: false once a send confirmed it and removed it.
    bool holds(qint64 id);
    // This session's and instance's entries, oldest first.
    std::vector<StoredUpload> pending();

private:
    AppUploadStore(db::Database database, QString sessionFile, int instance);

    db::Database m_database;
    QString m_sessionFile;
    int m_instance;
};

// The store of the open session database and this instance; nothing while no session database
// is open, or (after an error-log line) when it cannot be opened, and the queue then keeps its
// entries in memory only.
std::optional<AppUploadStore> OpenSessionUploadStore();

} // namespace tally
