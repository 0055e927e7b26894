// The session file's companions, which the engine opens by their names, judged before it does.

#include "DbTestSupport.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tally;
using namespace tally::db;

// A pipe or a folder at the name of the file, its log, its index or its journal is refused at
// once by every connection, naming it: the engine would wait on a pipe for good. The file then opens as soon as the
// name is free again, and a link that leads to a plain file is no reason to refuse.
TEST(CompanionFiles, OneThatIsNoRegularFileIsRefusedBeforeTheEngineOpensIt) {
    const QString file = dbtest::path();
    dbtest::itemsDatabase(file).close();
    for (const char* suffix : {"-shm", "-wal", "-journal"}) {
        for (const bool pipe : {true, false}) {
            SCOPED_TRACE(std::string(suffix) + (pipe ? " pipe" : " folder"));
            const QString name = file + QLatin1String(suffix);
            QFile::remove(name);
            ASSERT_TRUE(pipe ? ::mkfifo(QFile::encodeName(name).constData(), 0600) == 0
                             : QDir().mkdir(name));
            // Every road that connects asks: an open, and a compaction's copy of the file.
            const std::function<void()> roads[] = {
                [&] { Database::open(file); },
                [&] { Database::compact(file, dbtest::path("copy.tsd")); },
            };
            for (const auto& road : roads) {
                try {
                    road();
                    ADD_FAILURE() << "opened";
                } catch (const TmError& error) {
                    EXPECT_EQ(error.number(), ErrorNumber::PathFileAccess);
                    EXPECT_TRUE(error.description().contains("'" + name + "' is no regular file"))
                        << error.description().toStdString();
                }
            }
            EXPECT_FALSE(QFile::exists(dbtest::path("copy.tsd")));
            ASSERT_TRUE(pipe ? QFile::remove(name) : QDir().rmdir(name));
            EXPECT_EQ(Database::open(file).lookup("SELECT COUNT(*) FROM Items").toInt32(), 0);
        }
    }
    const QString linked = dbtest::path("linked.tsd");
    ASSERT_TRUE(QFile::link(file, linked));
    EXPECT_EQ(Database::open(linked).lookup("SELECT COUNT(*) FROM Items").toInt32(), 0);
}
