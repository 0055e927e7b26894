// Stores ReceivedData rows one per transaction, as the result intake does, through the database
// layer and through hand-written prepared sqlite3 statements, on files with the same settings
// (WAL, synchronous=FULL), and prints both times and the ratio layer/raw (target: at most 1.2).
//
//   bench_db_intake [rows=10000] [folder=a new temporary folder]

#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

using namespace tally::db;

namespace {

// Builds one list of rows in memory and stores it twice per run, once through Database and
// Transaction and once through plain sqlite3 calls, timing each. Both ways use the same INSERT
// text on a table made by the same function, so the difference in time is the cost of the layer.
// Each timed function opens its file before the clock starts and returns only the seconds of its
// row loop. A failed SQLite check or a missing ID is thrown as an exception, which main prints
// before it ends with 1.
struct Row {
    int table, round, board, pairNS, pairEW, declarer;
    QString direction, contract, result, lead, remarks;
    double dateLog, timeLog;
};

// Each value follows from the index alone, so every run stores the same data. For i = 31: table 2,
// round 2, board 5, pairNS 2, pairEW 9, contract "4 S", result "+1". The offset of 7 keeps the two
// pairs of a row different.
std::vector<Row> makeRows(int count) {
    static const char* contracts[] = {"3 NT", "4 S", "2 H x", "PASS", "6 D"};
    static const char* results[] = {"=", "+1", "-2", "", "="};
    std::vector<Row> rows;
    // A negative count would turn into a huge size_t here; main passes at least 1.
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({i % 15 + 1, i / 30 % 9 + 1, i % 27 + 1, i % 15 + 1, (i + 7) % 15 + 1,
                        i % 15 + 1, QStringLiteral("N"), QString::fromLatin1(contracts[i % 5]),
                        QString::fromLatin1(results[i % 5]), QStringLiteral("SA"), QString(),
                        46370.0, 0.75 + i / 1e6});
    return rows;
}

// Both sides bind by position, so a change in the column order must be repeated in the execute
// list and in the bind indexes 1 to 16. ID is left out for the database to assign. The names are
// quoted because Table is an SQL keyword and NS/EW holds a slash.
const QString InsertSql = QStringLiteral(
    R"(INSERT INTO "ReceivedData" ("Section", "Table", "Round", "Board", "PairNS", "PairEW",
       "Declarer", "NS/EW", "Contract", "Result", "LeadCard", "Remarks", "Erased", "DateLog",
       "TimeLog", "Processed") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");

// The Database object ends with this function, before a timed function opens the same path.
void createFile(const QString& path) {
    Database db = Database::create(path);
    TableDef table{"ReceivedData", {FieldDef::autoNumber("ID")}, {}};
    for (const char* name : {"Section", "Table", "Round", "Board", "PairNS", "PairEW", "Declarer"})
        table.fields.push_back(FieldDef::integer(QString::fromLatin1(name)));
    table.fields.insert(
        table.fields.end(),
        {FieldDef::text("NS/EW", 2), FieldDef::text("Contract", 10), FieldDef::text("Result", 10),
         FieldDef::text("LeadCard", 10), FieldDef::text("Remarks", 50), FieldDef::boolean("Erased"),
         FieldDef::date("DateLog"), FieldDef::date("TimeLog"), FieldDef::boolean("Processed")});
    db.createTable(table);
}

// `durable` false switches the waits for the disk off on both sides, which leaves the work of
// the code itself to compare: the layer syncs each commit itself, through the disk's door, so
// its syncs are held back (one sync after the last row, outside the time measured).
double throughLayer(const QString& path, const std::vector<Row>& rows, bool durable) {
    Database db = Database::open(path);
    // Declared after db and therefore destroyed before it, while the database still exists.
    std::optional<UnsyncedCommits> unsynced;
    if (!durable)
        unsynced.emplace(db);
    const auto start = std::chrono::steady_clock::now();
    for (const Row& row : rows) {
        Transaction transaction(db);
        db.execute(InsertSql, {1, row.table, row.round, row.board, row.pairNS, row.pairEW,
                               row.declarer, row.direction, row.contract, row.result, row.lead,
                               row.remarks, false, row.dateLog, row.timeLog, false});
        // The raw side reads the ID at the same point, so the lookup counts in both times.
        if (db.lastInsertId() <= 0)
            throw std::runtime_error("no ID");
        transaction.commit();
    }
    // The time is taken before unsynced and db are destroyed, which keeps the closing work out of
    // it.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Open, exec and prepare answer SQLITE_OK, a step SQLITE_DONE or SQLITE_ROW. The message comes
// from the connection, so call this before another sqlite3 call replaces it.
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call; without the copy the statement
// would point into the local array after it is freed. The length counts UTF-8 bytes, not
// characters.
void bindText(sqlite3_stmt* stmt, int index, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

double throughRawStatements(const QString& path, const std::vector<Row>& rows, bool durable) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    check(db, sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
    check(db, sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr));
    // WAL mode is stored in the file, but synchronous belongs to the connection and must be set
    // after each open.
    check(db, sqlite3_exec(db, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF",
                           nullptr, nullptr, nullptr));
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt *begin = nullptr, *insert = nullptr, *commit = nullptr;
    // The statements are prepared once, outside the time measured. IMMEDIATE takes the write lock
    // at the start of the transaction rather than at the insert.
    check(db, sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr));
    check(db, sqlite3_prepare_v2(db, InsertSql.toUtf8().constData(), -1, &insert, nullptr));
    check(db, sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr));
    const auto start = std::chrono::steady_clock::now();
    for (const Row& row : rows) {
        check(db, sqlite3_step(begin));
        sqlite3_reset(begin);
        // Element i goes to parameter i + 1: the constant section 1 to parameter 1, declarer to 7.
        const int numbers[] = {1,          row.table,  row.round,   row.board,
                               row.pairNS, row.pairEW, row.declarer};
        for (int i = 0; i < 7; ++i)
            sqlite3_bind_int64(insert, i + 1, numbers[i]);
        bindText(insert, 8, row.direction);
        bindText(insert, 9, row.contract);
        bindText(insert, 10, row.result);
        bindText(insert, 11, row.lead);
        bindText(insert, 12, row.remarks);
        sqlite3_bind_int64(insert, 13, 0);
        sqlite3_bind_double(insert, 14, row.dateLog);
        sqlite3_bind_double(insert, 15, row.timeLog);
        sqlite3_bind_int64(insert, 16, 0);
        check(db, sqlite3_step(insert));
        // A stepped statement must be reset before it is bound again, or the next round's binds
        // fail with SQLITE_MISUSE.
        sqlite3_reset(insert);
        if (sqlite3_last_insert_rowid(db) <= 0)
            throw std::runtime_error("no ID");
        check(db, sqlite3_step(commit));
        sqlite3_reset(commit);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The statements go first: sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    sqlite3_finalize(begin);
    sqlite3_finalize(insert);
    sqlite3_finalize(commit);
    sqlite3_close(db);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number; raising it to 1 also keeps the division by count
    // below valid.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    // Its destructor deletes the folder with the files in it, so it has to outlive all the runs.
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    const std::vector<Row> rows = makeRows(count);

    // Alternate the two and take each one's best of four, so that neither gains from the
    // other warming the disk.
    std::printf("rows stored, one transaction each: %d\n", count);
    for (const bool durable : {true, false}) {
        // Larger than any real run, so the first measured time replaces it.
        double layer = 1e9, raw = 1e9;
        try {
            for (int run = 0; run < 4; ++run) {
                // Run 2 with durable set gives layer-full2.tsd and raw-full2.tsd, so no run adds
                // to the rows of an earlier one.
                const QString name =
                    QStringLiteral("%1%2.tsd").arg(durable ? "full" : "off").arg(run);
                const QString layerFile = QDir(folder).filePath(QStringLiteral("layer-") + name);
                const QString rawFile = QDir(folder).filePath(QStringLiteral("raw-") + name);
                createFile(layerFile);
                createFile(rawFile);
                // Alternate which one goes first, too.
                if (run % 2 == 0) {
                    raw = std::min(raw, throughRawStatements(rawFile, rows, durable));
                    layer = std::min(layer, throughLayer(layerFile, rows, durable));
                } else {
                    layer = std::min(layer, throughLayer(layerFile, rows, durable));
                    raw = std::min(raw, throughRawStatements(rawFile, rows, durable));
                }
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
            return 1;
        }
        std::printf("%s\n", durable ? "synchronous=FULL (as the program runs):"
                                    : "synchronous=OFF (the code's own work only):");
        // 2.5 s for 10000 rows print as 250.0 us a row.
        std::printf("  raw prepared statements: %.3f s (%.1f us a row)\n", raw, raw * 1e6 / count);
        std::printf("  database layer:          %.3f s (%.1f us a row)\n", layer,
                    layer * 1e6 / count);
        std::printf("  ratio layer/raw: %.3f%s\n", layer / raw,
                    durable ? " (target: at most 1.2)" : "");
    }
    // The ratio has no effect on the exit code.
    return 0;
}
