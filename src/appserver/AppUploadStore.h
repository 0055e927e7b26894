#pragma once

#include "database/SessionKey.h"
#include "platform/db/Database.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tally {

class TmError;

// One upload still to be made, as the store keeps it.
struct StoredUpload {
    qint64 id = 0; // given by the store, rising: the order the entries were added in
    int queue = 0; // cAppUploadQueue::Queue
    QString sessionGuid;
    QByteArray items; // the entry's list as JSON
};

// What a read pass collected from one record, kept until the pass queued it.
struct StoredCollected {
    qint64 id = 0;
    QByteArray items; // JSON
    // Kept ahead of its record's commit, which has not been confirmed.
    bool awaitsCommit = false;
};

// The uploads of one session database that the app server has not yet confirmed, in the file
// "AppUploads.db" in the data folder: an SQLite file of the program's own (WAL, each
// commit on the disk before it returns), outside the session database, readable by this user alone. An entry is in the file
// before `add` returns and stays until `remove`, so a close, a crash or a kill -9 loses none.
// Beside them the store keeps, per session and instance, the highest ReceivedData ID handed to
// the queue (the result mark), moved in the transaction that stores the results' entries: the
// results a killed read pass stored above it are the ones not yet queued. And it keeps what a
// read pass collected of each record for the app (players, deals, director calls) from before
// the record's commit until the end of the pass queues it: what a killed pass left there is
// queued at the next open.
//
// The session itself keys the entries and the mark, together with the instance (the concurrent
// instance keeps its own): the session file's path and its identity (SessionKey.h), which tells
// a session file from a later one written at the same path.
//
// Rows of a store made before the GUID keyed it carry the path alone. Such an entry belongs to
// the session whose file has that exact path and which has an app session of the entry's GUID;
// its first open takes it over. Such a mark of the exact path starts the session's first mark
// when it is lower than the start the caller gives: the results above it are then queued, so
// none that the session left unqueued is lost, and at worst some go to the server twice.
//
// The session is found wherever its file went: the key's path is the file's real path (a
// symbolic link resolved), and at the open the entries, collected items and mark that this
// session's identity left under another path are taken over when that path is gone (the file
// was renamed or moved), holds another session now, or leads to this very file (a symbolic
// link or a hard link to it); a copy of the session still at its old path keeps its own.
//
// A store file that cannot be read (not SQLite, cut short) is set aside under a name that says
// so, with one error-log line, and a fresh one is made; so is one that was deleted or replaced
// while the program ran (`replaced`, `reopen`).
class AppUploadStore {
public:
    // "<data folder>/AppUploads.db", or a store in memory without a data folder of the user's
    // alone (db::PrivateStorePath).
    static QString defaultPath();
    // Opens the file, making it (and its tables) when missing or unreadable. Errors reach the
    // caller.
    static AppUploadStore open(const SessionKey& session, int instance,
                               const QString& path = defaultPath());

    const QString& path() const { return m_path; }
    // The file at the store's path is no longer the one opened: deleted, or another put there.
    bool replaced() const;
    // Opens the file at the store's path again, making it when missing; a new file's IDs start
    // above every ID this store handed out, so that none of those names another row. Errors
    // reach the caller.
    void reopen();
    // Brings the result mark down to `highestResultId` when it lies above it (a backup of the
    // session restored: the rows it stores next must not hide below the later state's mark).
    void lowerResultMark(qint64 highestResultId);

    // Committed when it returns; errors reach the caller, and then nothing was added. A sync
    // that fails after the commit is no error (here and in every write below): the entry is
    // in the file and used, said as not confirmed on the disk.
    qint64 add(int queue, const QString& sessionGuid, const QByteArray& items);
    // The entries and, when `resultMark` is given and above it, the result mark, in one
    // transaction that also gives up the collected records `collectedDone`; the entries' IDs
    // in their order.
    struct NewEntry {
        int queue = 0;
        QString sessionGuid;
        QByteArray items;
    };
    std::vector<qint64> addAll(const std::vector<NewEntry>& entries,
                               std::optional<qint64> resultMark,
                               const QList<qint64>& collectedDone = {});
    // One record's collected items, in the file when it returns, until `addAll` gives them up
    // with the entries made of them (or `dropCollected`, when the record was not stored). Kept
    // ahead of the record's commit, they await it until `confirmCollected`.
    qint64 keepCollected(const QByteArray& items, bool awaitsCommit = false);
    void confirmCollected(qint64 id);
    void dropCollected(qint64 id);
    // This session's and instance's collected records that no pass queued, oldest first.
    std::vector<StoredCollected> collected();
    // Nothing while this session and instance have none yet.
    std::optional<qint64> resultMark();
    // Sets the mark unless there is one (see above for a store made before the GUID keyed it);
    // the mark as it then stands.
    qint64 startResultMark(qint64 resultMark);
    void remove(qint64 id);
    // Whether the entry is still waiting: false once a send confirmed it and removed it.
    bool holds(qint64 id);
    // A row of the store that cannot be read (damaged by a disk fault or another writer): its ID
    // and what failed.
    using UnreadableEntry = std::function<void(qint64 id, const TmError& error)>;
    // This session's and instance's entries, oldest first. A row that cannot be read is handed
    // to `unreadable` and left in the store as it is; the others come.
    std::vector<StoredUpload> pending(const UnreadableEntry& unreadable);

private:
    AppUploadStore(db::Database database, QString path, QString sessionFile,
                   QString sessionIdentity, int instance);
    void takeOverUnkeyedEntries(const QStringList& sessionGuids);
    void takeOverMovedEntries();
    // Whether the path leads to the session's own file: its real path, or its device and inode,
    // are the file's. Only the names are looked at; nothing is opened.
    bool isSessionFile(const QString& path) const;
    void insertResultMark(qint64 resultMark);
    qint64 insert(int queue, const QString& sessionGuid, const QByteArray& items);
    // Runs one write (a statement, or a transaction) and then its sync. A failure of the sync
    // leaves the write made and used, with one error-log line that names `what` and the notice
    // that it is not confirmed on the disk: it is never made again.
    void write(const QString& what, const std::function<void()>& statements);
    void write(db::Database& database, const QString& what,
               const std::function<void()>& statements);
    qint64 noteId(qint64 id);
    db::Params key() const;

    db::Database m_database;
    QString m_path;
    // The file opened at m_path: its device and inode.
    std::pair<quint64, quint64> m_fileId{0, 0};
    QString m_sessionFile;
    QString m_sessionIdentity;
    int m_instance;
    // The highest ID this store handed out or read, and the mark it last knew: what a store
    // made again after its file was deleted starts from.
    qint64 m_highestId = 0;
    std::optional<qint64> m_knownMark;
};

// The store of the open session database and this instance; nothing while no session database
// is open, or (after an error-log line, and a notice where it is seen) when it cannot be opened,
// and the queue then keeps its entries in memory only.
std::optional<AppUploadStore> OpenSessionUploadStore();

} // namespace tally
