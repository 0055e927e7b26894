// The settings files are the program's own: one that is a link (symbolic or hard) to the open
// session or to its write-ahead log, made before the session opened or after, is never read,
// written through nor narrowed. Its settings start from their defaults, what is saved is kept in
// memory, one line says so, and the session keeps its bytes, tables, mode and locks.

#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;

namespace {

struct LinkKind {
    const char* name;
    std::function<int(const QByteArray& target, const QByteArray& name)> make;
};

const LinkKind kLinkKinds[] = {
    {"symbolic link", [](const QByteArray& target,
                         const QByteArray& name) { return ::symlink(target, name); }},
    {"hard link",
     [](const QByteArray& target, const QByteArray& name) { return ::link(target, name); }},
};

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

// A session file: a table with one row, and a mode its group may write.
QString makeSession(const QString& path) {
    {
        db::Database session = db::Database::create(path);
        session.execute(QStringLiteral("CREATE TABLE Results (ID INTEGER PRIMARY KEY)"));
        session.execute(QStringLiteral("INSERT INTO Results (ID) VALUES (7)"));
    }
    ::chmod(QFile::encodeName(path).constData(), 0664);
    return path;
}

int rowsOf(db::Database& session) {
    db::Recordset rows = session.openForwardOnly(QStringLiteral("SELECT COUNT(*) AS N FROM Results"));
    return rows["N"].toInt32();
}

} // namespace

TEST(SettingsLinks, ASettingsFileLinkedToTheOpenSessionOrItsLogIsNeverWrittenThrough) {
    const QString session = makeSession(tmtest::tempRoot() + "/club.tsd");
    db::Database open = db::Database::open(session);
    open.execute(QStringLiteral("INSERT INTO Results (ID) VALUES (8)"));
    ASSERT_TRUE(QFile::exists(session + "-wal"));
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session));
    SettingsStore::privateFolder();
    for (const char* app : {"WTCP", "TCS"}) {
        for (const QString& target : {session, session + "-wal"}) {
            for (const LinkKind& kind : kLinkKinds) {
                SCOPED_TRACE(std::string(app) + " as a " + kind.name + " to " +
                             target.toStdString());
                const QString file = SettingsStore::filePath(app);
                ASSERT_EQ(kind.make(QFile::encodeName(target), QFile::encodeName(file)), 0);
                const tmtest::FileStatus link = tmtest::StatusOf(file);
                const tmtest::FileStatus before = tmtest::StatusOf(session);
                const tmtest::FileStatus logBefore = tmtest::StatusOf(session + "-wal");

                testing::internal::CaptureStderr();
                EXPECT_EQ(SettingsStore::get(app, "Settings", "Language", "default"), "default");
                EXPECT_NO_THROW(SettingsStore::save(app, "Settings", "Language", "3"));
                EXPECT_EQ(SettingsStore::get(app, "Settings", "Language", "default"), "3");
                EXPECT_NO_THROW(SettingsStore::remove(app, "Settings", "Language"));
                EXPECT_FALSE(SettingsStore::contains(app, "Settings", "Language"));
                EXPECT_NO_THROW(SettingsStore::save(app, "Settings", "Language", "4"));
                const std::string said = testing::internal::GetCapturedStderr();
                // One line, naming the file.
                EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
                EXPECT_NE(said.find(file.toStdString() + " is not used"), std::string::npos)
                    << said;

                EXPECT_TRUE(tmtest::StatusOf(file) == link);
                EXPECT_TRUE(tmtest::StatusOf(session) == before);
                EXPECT_TRUE(tmtest::StatusOf(session + "-wal") == logBefore);
                EXPECT_EQ(modeOf(session) & 07777, 0664u);
                ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session));

                // The link gone, the file is the program's own again: written, for its owner.
                ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
                EXPECT_EQ(SettingsStore::get(app, "Settings", "Language", "default"), "default");
                SettingsStore::save(app, "Settings", "Language", "5");
                EXPECT_EQ(SettingsStore::get(app, "Settings", "Language", "default"), "5");
                EXPECT_EQ(modeOf(file), S_IFREG | 0600u);
                ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
            }
        }
    }
    EXPECT_EQ(rowsOf(open), 2);
}

// A link made before the program starts: the session is not open yet, so only the link itself
// tells. The session opened afterwards holds what it held, and is still a database.
TEST(SettingsLinks, ALinkMadeBeforeTheSessionOpensLeavesItWhole) {
    for (const LinkKind& kind : kLinkKinds) {
        SCOPED_TRACE(kind.name);
        const QString session =
            makeSession(tmtest::tempRoot() + "/before-" + QString::number(::rand()) + ".tsd");
        SettingsStore::privateFolder();
        const QString file = SettingsStore::filePath("WTCP");
        ::unlink(QFile::encodeName(file).constData());
        ASSERT_EQ(kind.make(QFile::encodeName(session), QFile::encodeName(file)), 0);
        const tmtest::FileStatus before = tmtest::StatusOf(session);

        testing::internal::CaptureStderr();
        EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "LogFileLocation", "none"), "none");
        SettingsStore::save("WTCP", "Settings", "LogFileLocation", "/var/log");
        testing::internal::GetCapturedStderr();

        EXPECT_TRUE(tmtest::StatusOf(session) == before);
        db::Database open = db::Database::open(session);
        EXPECT_EQ(rowsOf(open), 1);
        ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
    }
}
