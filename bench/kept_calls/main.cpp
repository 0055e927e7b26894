// The first read of the kept director calls and pages of a session, as the open of a session
// makes it, on a store that holds many rows of other sessions: once with them all within their
// days (they are kept and read past), once with them all older (the read prunes them). Prints
// each time and the growth of the process's peak memory.
//
//   bench_kept_calls [rows=100000]

#include "BenchRun.h"
#include "database/SessionHandle.h"
#include "pager/KeptDirectorCalls.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

using namespace tally;

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A store with `rows` calls and as many pages of other sessions, 50 of each a session, kept
// `age` days ago, and 20 of the open session.
void fillStore(const QString& path, int rows, int age) {
    KeptDirectorCalls(path).takeCallsToShow(); // made in its layout
    db::Database store = db::Database::open(path);
    const QDateTime kept = QDateTime::currentDateTime().addDays(-age);
    db::Transaction transaction(store);
    for (int row = 0; row < rows + 20; ++row) {
        const QString identity =
            row < rows ? QStringLiteral("{other-%1}").arg(row / 50) : QStringLiteral("{this}");
        store.execute(QStringLiteral(R"(INSERT INTO "Calls" ("SessionFile", "SessionIdentity",
                         "Instance", "SectionLetter", "TableNo", "RoundNo", "CallTime", "Kept")
                         VALUES ('/clubs/session.tsd', ?, 0, 'A', ?, 3, '20:15:00', ?))"),
                      {identity, row % 30 + 1, kept});
        store.execute(QStringLiteral(R"(INSERT INTO "Pages" ("SessionFile", "SessionIdentity",
                         "Instance", "PagerNumber", "Message", "Queued", "Kept")
                         VALUES ('/clubs/session.tsd', ?, 0, '0000011', 'TD call at table: A 1',
                         ?, ?))"),
                      {identity, kept, kept});
    }
    transaction.commit();
}

} // namespace

int main(int argc, char** argv) {
    const bench::BenchHome home;
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    const QString session = home.filePath(QStringLiteral("session.tsd"));
    {
        db::Database file = db::Database::create(session);
        file.createTable({QStringLiteral("Session"),
                          {db::FieldDef::autoNumber(QStringLiteral("ID")),
                           db::FieldDef::text(QStringLiteral("GUID"), 80)},
                          {}});
        file.execute(QStringLiteral(R"(INSERT INTO "Session" ("GUID") VALUES ('{this}'))"));
    }
    OpenSession.SessionDatabase = db::Database::open(session);

    struct Case {
        const char* what;
        int age;
    };
    for (const Case c : {Case{"other sessions within their days", 1},
                         Case{"other sessions past their days", 30}}) {
        const QString path = home.filePath(QStringLiteral("DirectorCalls-%1.db").arg(c.age));
        fillStore(path, rows, c.age);
        const long before = peakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        KeptDirectorCalls kept(path);
        const size_t calls = kept.takeCallsToShow().size();
        const size_t pages = kept.takePagesToResume().size();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %d rows, %zu calls and %zu pages of the session read in %.3f s, peak "
                    "memory +%ld kB\n",
                    c.what, rows, calls, pages, seconds, peakKilobytes() - before);
    }
    OpenSession.SessionDatabase = db::Database();
    return 0;
}
