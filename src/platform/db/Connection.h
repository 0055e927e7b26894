#pragma once

// Internal to the database layer: the connection and its statements. Other code uses Database,
// Recordset and Transaction.

#include "platform/db/JetSql.h"
#include "platform/db/Schema.h"
#include "platform/db/Value.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace tally::db::detail {

class Connection;

// One prepared statement. Its connection must outlive it; the connection finalizes every
// statement when it closes, after which the statement refuses to run.
class Statement {
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values to the placeholders; their number must match (error 3061 otherwise).
    void bind(const Params& params);
    // Steps once: true on a row, false when done. Errors are raised as DaoError.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The table the column comes from, empty for an expression.
    QString columnTable(int column) const;
    QVariant column(int column) const;
    const QString& sql() const { return m_sql; }

private:
    sqlite3_stmt* handle() const;

    Connection& m_connection;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

enum class Access { Shared, Exclusive };

// What a connection is for. A copy source is opened only to be compacted into another file: the
// open reads nothing but the schema, so that a file with damaged pages can still be rescued, and
// leaves the file's header alone (its journal mode stays as it is), so that a compaction that
// fails leaves the file as it found it. A judge only looks, before a file is used that must hold
// certain tables: it reads the file (with the log another program left beside it) without
// writing a byte to it or beside it, checks its pages and tables, and closes.
// A judge of a rolled-back copy opens a private copy of a file and of the rollback journal that a
// writer cut off left beside it (only a writer can roll that back, and rolling back another
// program's file is not ours to do): the open rolls the copy back, and the copy then shows what
// the file will hold once rolled back, before anything touches the file itself.
// A database in memory has no file: its path is only its name, every connection of the process
// by that name shares it while one is open, and nothing of it waits for a disk.
enum class Purpose { Use, CopySource, Judge, JudgeRolledBackCopy, Memory };

class Connection {
public:
    // Opens an existing file (3024 when missing, 3343 when damaged, 3045 when in use, 3078 when
    // it lacks one of `requiredTables`, found by a judge before the file is opened for writing),
    // or with `create` a new one (3204 when the file exists); for Purpose::Memory the database
    // in memory that `path` names, made empty when no connection has it open.
    // With `create`, an empty file of the caller's own made for it (`intoEmptyFile`) is taken
    // as the new one.
    Connection(const QString& path, Access access, bool create, int busyTimeoutMs,
               Purpose purpose = Purpose::Use, const QStringList& requiredTables = {},
               bool intoEmptyFile = false);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_db != nullptr; }
    // Waits for a sync that runs meanwhile on another thread. The engine's own close, which
    // copies the log into the file and syncs both when no other connection has the file open,
    // runs through the disk's door.
    void close();
    // Waits until the disk holds every commit made so far, and copies a long log into the file
    // (as the engine would at a commit). The only call that may run on another thread than the
    // connection's own: it holds the engine's lock of the connection throughout, and close()
    // waits for it.
    void syncToDisk();
    // While a scope is held, a commit is not made durable after it (UnsyncedCommits).
    void holdCommitSyncs() { ++m_syncsHeld; }
    void releaseCommitSyncs() { --m_syncsHeld; }
    sqlite3* handle() const; // raises 3420 when closed
    const QString& path() const { return m_path; }

    // Runs a statement to its end through the statement cache; returns the rows it changed.
    int execute(const QString& sql, const Params& params = {});
    // The first column of the first row, NULL when there is none.
    QVariant lookup(const QString& sql, const Params& params = {});
    // A statement of its own for the caller (recordsets), ready to step.
    std::unique_ptr<Statement> prepare(const QString& sql, const Params& params = {});
    int changes() const;
    qint64 lastInsertId() const;
    // The lock wait's limit: how long a statement waits for a lock another connection holds;
    // gives the limit before.
    int setLockWaitLimit(int milliseconds);
    // Steps a statement of the connection once: a lock of another connection is waited for in
    // the lock wait (platform/db/LockWait.h). A step that commits makes its commit durable before
    // it returns (syncCommit()).
    int step(sqlite3_stmt* statement);

    // Raises the error of the last failed call, mapped to its data-access number.
    [[noreturn]] void raise(int code, const QString& sql = {}) const;

    // Transactions and savepoints, innermost last.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // Keeps the text lengths of a table's Text(n) fields within n on this connection.
    void guardTextLengths(const QString& table);
    void dropTextGuards(const QString& table);

    // Saved queries.
    QStringList queryNames();
    std::optional<QueryDef> findQuery(const QString& name);
    void createQuery(const QueryDef& query, QueryScope scope);
    void deleteQuery(const QString& name);

private:
    struct SavedQuery {
        QString name;
        QString text;
        QueryScope scope = QueryScope::File;
        jet::Query query;
        bool runtime = false;
    };

    // The name a judge opens the file by: read-only, and without touching the log beside it.
    static QByteArray judgingUri(const QString& path);
    // Raises what a judge finds wrong with the file.
    static void judge(const QString& path, int busyTimeoutMs, const QStringList& requiredTables);
    // Raises what a judge finds wrong with a copy of the file and its journal, rolled back.
    static void judgeRolledBack(const QString& path, int busyTimeoutMs,
                                const QStringList& requiredTables);
    // The engine's word after each commit of the connection, with the frames its log holds.
    static int committed(void* connection, sqlite3* db, const char* schema, int frames);
    void useWriteAheadLog();
    // Makes the commit a step just made durable, unless a scope holds it back.
    void syncCommit();
    // Steps once; where the window waits out a lock (LockWait::windowWaits), the engine does not.
    int stepInLockWait(sqlite3_stmt* statement);
    // Whether a step of `statement` on this thread would have the engine sync inside it: a
    // commit on the window's thread of a connection whose engine syncs its own commits.
    bool engineSyncsIn(sqlite3_stmt* statement) const;
    // Steps once on the disk's door's thread; the engine waits out another program's lock there
    // for no longer than the window would.
    int stepInDoor(sqlite3_stmt* statement);
    void configure(Access access, int busyTimeoutMs, Purpose purpose,
                   const QStringList& requiredTables);
    void requireTables(const QStringList& tables);
    std::shared_ptr<Statement> cached(const QString& sql);
    void loadQueries();
    void classifyQueries();
    void dropStaleQueries();
    // The statement that makes a file query's view, as the file keeps it.
    static QString viewStatement(const SavedQuery& query);
    bool dependsOnRuntime(const SavedQuery& query, int depth) const;
    void materialize(const QString& name, int depth);
    void materializeRuntimeQueries(const QString& sql);
    std::unique_ptr<Statement> prepareWithQueries(const QString& sql);
    void createView(const SavedQuery& query);
    static const QString& catalogTable();

    QString m_path;
    const bool m_inMemory;
    sqlite3* m_db = nullptr;
    // Held by close() and syncToDisk().
    std::mutex m_closing;
    // A writable file in write-ahead-log mode: the engine never waits for the disk inside a
    // statement (where the window's thread would wait with it); the connection makes each
    // commit durable itself, through the disk's door, and copies the log into the file there.
    bool m_syncsItself = false;
    // A writable file kept out of the log's mode (the engine would not switch it): the engine
    // syncs each commit itself, so a commit of the window's thread runs in the disk's door.
    bool m_engineSyncs = false;
    int m_syncsHeld = 0;
    // Commits made on the connection's own thread, counted by the engine's word after each.
    unsigned m_commits = 0;
    // The frames the log held at the last commit; read by syncToDisk() on another thread.
    std::atomic<int> m_logFrames{0};
    int m_depth = 0;
    int m_busyTimeoutMs = 0;
    QHash<QString, std::shared_ptr<Statement>> m_cache;
    // Saved queries by lower-cased name; `m_materialized` holds the text of each run-time view
    // as last created on this connection.
    QHash<QString, SavedQuery> m_queries;
    QHash<QString, QString> m_materialized;
    bool m_hasRuntime = false;
    bool m_materializing = false;
};

} // namespace tally::db::detail
