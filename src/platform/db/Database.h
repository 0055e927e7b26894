#pragma once

// The session database layer: what the program uses of the scoring program's data-access
// engine, on SQLite.
//
//   Database db = Database::open(path);                 // shared; Exclusive refuses a busy file
//   db.execute(R"(UPDATE "Tables" SET "Status"=? WHERE "Section"=? AND "Table"=?)", {1, s, t});
//   Recordset rs = db.openForwardOnly(R"(SELECT * FROM "Section" ORDER BY "ID")");
//   for (; !rs.eof(); rs.moveNext()) use(rs["Letter"].toText());
//   Transaction tx(db); ...; tx.commit();                 // rolled back unless committed
//
// Storage rules (the same as the scoring program's on this platform): Booleans are -1 and 0,
// dates are date serials, Text(n) holds at most n characters (error 3163) and compares without
// regard to case, an AutoNumber never gives out an ID twice, index names are kept per table.
// Values always travel as bound parameters (`?`); there is no way to paste a value into SQL.
// Identifiers are quoted with double quotes: "Table", "Group" and "NS/EW" need it.
// Every failure raises DaoError with the data-access number where one exists (DaoError.h).

#include "platform/db/LockWait.h"
#include "platform/db/Recordset.h"
#include "platform/db/Schema.h"
#include "platform/db/Value.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tally::db {

namespace detail {
class Connection;
}

enum class OpenMode {
    Shared,    // other programs and computers may have the file open at the same time
    Exclusive, // refused (3045) while anybody else has the file open; keeps others out
};

struct OpenOptions {
    OpenMode mode = OpenMode::Shared;
    // How long a statement waits for a lock that another connection holds before it fails.
    // Waiting costs nothing while nobody holds the lock, but a waiter can be passed over for a
    // long time: the engine polls, and an instance opening a new file upgrades it and takes the
    // write lock again within microseconds for each of its next steps, so a second instance
    // waits for that whole open, which takes seconds on a loaded computer.
    int busyTimeoutMs = 30000;
    // Tables the file must have to be of the kind expected: without one of them the open is
    // refused (3078) before anything is written to the file, its journal mode included.
    QStringList requiredTables = {};
};

// The rows of one table, filtered and ordered: the source of an updatable dynaset.
struct TableRows {
    QString table;
    QString where = {}; // a condition with ? placeholders; empty: every row
    Params params = {};
    QString orderBy = {}; // empty: the stored order
};

class Database {
public:
    // The longest path of a database file, in bytes of its absolute form: the engine takes paths
    // of 512 bytes, the name of the file's rollback journal (the path and "-journal") among
    // them, and past that only says it cannot open.
    static constexpr qsizetype kLongestPath = 512 - 8;
    // Raises 3000 naming the path, its length and the limit when `path` is longer: the one
    // check of every road that opens, creates or copies to a database file.
    static void refuseOverlongPath(const QString& path);
    // Refuses a file, log, index or journal of `path` that is no regular file (a pipe, a device,
    // a folder): every connection asks before the engine opens anything.
    static void refuseCompanionsNotFiles(const QString& path);
    // Removes the private copies (a file with a rollback journal is judged on one) that a process
    // of this program killed meanwhile left in the program's private runtime folder; nothing
    // else there, and nothing a link names, is touched.
    static void removeStaleCopies();

    // Opens an existing file: 3024 when it is missing, 3343 when it is damaged (found by a
    // probe read at once), 3045 when another program holds it exclusively (or, for an
    // exclusive open, has it open at all), 3078 when it lacks a required table. A file that
    // this user may not write opens read-only (a write raises 3027), and nothing is made
    // beside it.
    static Database open(const QString& path, const OpenOptions& options = {});
    static Database open(const QString& path, OpenMode mode) {
        return open(path, OpenOptions{mode});
    }
    // Opens as `open` does a file that must not be one of the program's own: refused (3045,
    // naming the file) when this process has it open under any name (the session, a store),
    // before anything reads it. Written as the file it was taken for, the program's own file
    // would lose what the program keeps in it. The road of every file named from outside the
    // program: a player database, a session to open, a file to replace.
    static Database openUnlessHeld(const QString& path, const OpenOptions& options = {});
    // A second connection to this database's file, opened shared: another view of a file the
    // program has open.
    Database openAgain() const;
    // Makes a new, empty database file: 3204 when the file exists.
    static Database create(const QString& path);
    // Creates a new database in the empty file at `path` that the caller made for it (with the
    // mode it is to have); 3204 when the file is not empty.
    static Database createInEmptyFile(const QString& path);
    // The database in memory named `name`: empty at its first open, and kept, with what each
    // connection to it wrote, for as long as the process runs (until its state is reset). For
    // what has no folder to be kept in; nothing of it reaches a disk.
    static Database inMemory(const QString& name);
    // Compacts a closed database into a new file (3204 when it exists); refused (3045) while
    // anybody has the source open.
    static void compact(const QString& source, const QString& target);
    // Compacts a closed database file in place: into the file's name followed by ".compacting",
    // which then takes the file's name in one atomic rename while the file is still held for
    // this connection alone. Refused (3045) while anybody has the file open. On any failure the
    // file stays as it was, unwritten, and the copy is removed; a copy that a compaction cut
    // off left behind is removed by the next one.
    static void compactInPlace(const QString& path);
    // Moves the file `from` to the name `to`, replacing what is there in one step.
    using FileRename = std::function<void(const QString& from, const QString& to)>;
    // Compacts a closed database file through a copy beside it: into `copy` (3204 when it
    // exists), which then takes the file's name in one atomic `rename` while the file is still
    // held for this connection alone. Refused (3045) while anybody has the file open. The file
    // itself is never written to nor deleted: until the rename it is there as it was. A failed
    // compaction removes the copy; after a failed rename the compacted copy stays in `copy`.
    static void compactThrough(const QString& path, const QString& copy,
                               const FileRename& rename = renameFile);
    // The system's rename: PermissionDenied (70) or PathFileAccess (75) naming the file.
    static void renameFile(const QString& from, const QString& to);

    Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    bool isOpen() const;
    // Closes the file; recordsets still open on it fail with 3420 from then on.
    void close();
    // The full path of the file.
    QString name() const;

    // Runs one statement (no SELECT needed) and returns the number of rows it changed.
    int execute(const QString& sql, const Params& params = {});
    int recordsAffected() const;
    // The ID an AutoNumber gave the last row added on this connection.
    qint64 lastInsertId() const;
    // The first column of the first row of a query; NULL when there is no row.
    Value lookup(const QString& sql, const Params& params = {});

    // Recordsets (see Recordset.h). `sqlOrName` is a SELECT, or a table's or saved query's name.
    Recordset openTable(const QString& table);
    Recordset openDynaset(const QString& sqlOrName, const Params& params = {});
    Recordset openDynaset(const TableRows& rows);
    Recordset openForwardOnly(const QString& sqlOrName, const Params& params = {});

    // Tables, fields and indexes. Names are matched without regard to case.
    QStringList tableNames();
    bool hasTable(const QString& name);
    std::optional<TableDef> findTableDef(const QString& name);
    TableDef tableDef(const QString& name);  // 3265 when missing
    void createTable(const TableDef& table); // with its indexes; 3010 when it exists
    void deleteTable(const QString& name);   // 3265 when missing
    // Appends a field (3191 when the table has one of that name); at ordinalPosition >= 0 the
    // table is rebuilt with the field at that position, keeping rows, indexes and AutoNumbers.
    void appendField(const QString& table, const FieldDef& field, int ordinalPosition = -1);
    // Widens a Text field to `size` characters; the table is rebuilt, keeping rows, indexes and
    // AutoNumbers. 3265 when the field is missing, 3251 when it is no Text field or is wider.
    void widenTextField(const QString& table, const QString& field, int size);
    void createIndex(const QString& table, const IndexDef& index); // 3284 when it exists
    void deleteIndex(const QString& table, const QString& index);

    // Saved queries, written in the scoring program's dialect (see JetSql.h).
    QStringList queryNames();
    std::optional<QueryDef> findQueryDef(const QString& name);
    QueryDef queryDef(const QString& name); // 3265 when missing
    // 3012 when a table or query of that name exists; fails when the query cannot run.
    void createQueryDef(const QueryDef& query, QueryScope scope = QueryScope::File);
    void deleteQueryDef(const QString& name); // 3265 when missing

    // User-defined database properties, kept in the table MSysDbProperties; "Version" is the
    // engine's own and read-only.
    std::optional<Property> property(const QString& name);
    void appendProperty(const Property& property);                // 3367 when it exists
    void setProperty(const QString& name, const QVariant& value); // 3265 when missing

    // A copy of the open database into a new file (3204 when it exists), taken while others
    // may go on using it.
    void copyTo(const QString& target);

    // Shows that the file takes a write at this moment: `bytes` of new pages are written out
    // to the file's log, past what its log already holds, inside a transaction that is then
    // rolled back. Raises what the write meets, as a commit would meet it: a full disk (3026),
    // a file that cannot be written (3027), another connection's lock past the wait (3218), an
    // I/O error (3043). Nothing is committed, so nothing stays in the file, not even after a
    // kill in the middle: the log's uncommitted pages are never read back. Only outside a
    // transaction: a failed write rolls back the whole transaction it is in.
    void proveWritable(qint64 bytes);

    // Internal: the connection, for Recordset and Transaction.
    detail::Connection& connection() const;

private:
    friend class Transaction;
    friend class UnsyncedCommits;
    friend class DiskSync;
    friend class LockWait::Limit;
    explicit Database(std::shared_ptr<detail::Connection> connection);
    std::shared_ptr<detail::Connection> shared() const;
    // Rebuilds the table with the field inserted at the position, or with the column of that
    // name redefined as the field when `replace`.
    void rebuildTable(const TableDef& current, const FieldDef& field, int ordinalPosition,
                      bool replace = false);

    std::shared_ptr<detail::Connection> m_connection;
};

// A transaction on a database: begun at construction (waiting for the write lock as a statement
// would), rolled back at destruction unless committed. Nested guards become savepoints. It keeps
// the connection it began on: when the database is closed or replaced meanwhile, the transaction
// ended with that connection, and a commit raises 3420.
class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();

private:
    std::shared_ptr<detail::Connection> m_connection;
    bool m_active = true;
};

// While it lives, a commit on the database does not wait for the disk: it is in the file for
// every other program, and survives this program's end (a kill) at once, but a power loss only
// once a later commit that waits for the disk (every commit outside such a scope) or a
// DiskSync has made it durable. For notes that are cheap to lose in a power cut but written
// so often that waiting for the disk each time would cost more than the work they note, and for
// commits made durable together by one DiskSync. Inside a transaction it changes nothing: that
// transaction's commit waits for the disk. A commit outside such a scope waits for the disk
// through the disk's door (platform/DiskIo.h), never in the engine: on the window's thread as a
// wait of the window, elsewhere in place. Only a file the engine cannot keep in write-ahead-log
// mode has its commits synced by the engine, inside such a scope too; such a commit of the
// window's thread runs whole on the door's thread.
class UnsyncedCommits {
public:
    explicit UnsyncedCommits(Database& database);
    ~UnsyncedCommits();
    UnsyncedCommits(const UnsyncedCommits&) = delete;
    UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;

private:
    std::shared_ptr<detail::Connection> m_connection;
};

// The wait for the disk taken apart from the commits it would end: once it has run, every commit
// made so far on the database, an unsynced one (UnsyncedCommits) too, survives a power loss. On
// a loaded disk that wait is what takes long, so it may run on another thread while the
// database's own thread goes on; a close of the database waits for it. Raises 3420 when the
// database was closed before, 3043 (3026 for a full disk) when the disk refuses.
class DiskSync {
public:
    explicit DiskSync(Database& database);
    void operator()() const;

private:
    std::shared_ptr<detail::Connection> m_connection;
};

// The lock wait's limit on one database (LockWait.h): for work on the window's thread that may
// give up and try again later rather than hold the window, or that may wait longer.
class LockWait::Limit {
public:
    Limit(Database& database, int milliseconds);
    ~Limit();
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;

private:
    std::shared_ptr<detail::Connection> m_connection;
    int m_before = 0;
};

} // namespace tally::db
