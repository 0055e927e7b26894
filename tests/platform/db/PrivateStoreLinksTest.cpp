// The program's private stores (director calls, records given up, app uploads) are opened by one
// road, which takes only a file of the store's own: one that is a link, in the store's place or
// in its log's, is moved aside as it is, as a damaged store is, and the file it names (the open
// session) keeps its bytes, tables, mode and locks. A store is kept only in a folder that is this
// user's alone.

#include "platform/Error.h"
#include "platform/GroupMembers.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "platform/db/PrivateStoreAside.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;
using namespace tally::db;

namespace {

std::vector<TableDef> callsTables() {
    return {
        TableDef{"Calls", {FieldDef::longInt("ID"), FieldDef::of("Text", FieldType::Text)}, {}}};
}

QStringList tablesOf(Database& database) {
    QStringList names;
    Recordset rows = database.openForwardOnly(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    for (; !rows.eof(); rows.moveNext())
        names << rows["name"].toText();
    return names;
}

// The file is the same, with the same bytes and mode: a name of it moved aside changes no more
// than the time of that change.
bool sameFile(const tmtest::FileStatus& a, const tmtest::FileStatus& b) {
    const struct stat& x = a.status;
    const struct stat& y = b.status;
    return a.exists == b.exists && x.st_dev == y.st_dev && x.st_ino == y.st_ino &&
           x.st_size == y.st_size && x.st_mode == y.st_mode && x.st_nlink == y.st_nlink &&
           x.st_mtim.tv_sec == y.st_mtim.tv_sec && x.st_mtim.tv_nsec == y.st_mtim.tv_nsec;
}

} // namespace

TEST(PrivateStores, AStoreThatIsALinkToTheOpenSessionIsMovedAsideAndTheSessionKeepsAll) {
    const QString session = tmtest::tempRoot() + "/club.tsd";
    Database open = Database::create(session);
    open.execute(QStringLiteral("CREATE TABLE Results (ID INTEGER PRIMARY KEY)"));
    open.execute(QStringLiteral("INSERT INTO Results (ID) VALUES (7)"));
    ASSERT_EQ(::chmod(QFile::encodeName(session).constData(), 0664), 0);
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session));
    const QString folder = DataFolder();
    using Make = int (*)(const char*, const char*);
    const struct {
        const char* kind;
        Make make;
    } kinds[] = {{"symbolic link", ::symlink}, {"hard link", ::link}};
    const struct {
        const char* what;
        QString suffix; // where the link lies: the store's name, or its log's
        QString target;
    } places[] = {{"the store", "", session}, {"the store's log", "-wal", session + "-wal"}};
    for (const char* name : {"DirectorCalls.db", "DeadLetters.db", "AppUploads.db"}) {
        for (const auto& place : places) {
            for (const auto& kind : kinds) {
                SCOPED_TRACE(std::string(name) + ", " + place.what + " a " + kind.kind);
                const QString store = folder + '/' + name;
                ASSERT_EQ(kind.make(QFile::encodeName(place.target).constData(),
                                    QFile::encodeName(store + place.suffix).constData()),
                          0);
                const tmtest::FileStatus file = tmtest::StatusOf(session);
                const tmtest::FileStatus log = tmtest::StatusOf(session + "-wal");
                const tmtest::FileStatus index = tmtest::StatusOf(session + "-shm");
                QString aside;
                {
                    OpenedPrivateStore opened = openPrivateStoreOrSetAside(store, callsTables());
                    EXPECT_FALSE(opened.linked.isEmpty());
                    EXPECT_TRUE(opened.setAsideTo.startsWith(store + ".linked-"))
                        << opened.setAsideTo.toStdString();
                    EXPECT_TRUE(opened.setAsideNotice(store).contains("not a file of its own"))
                        << opened.setAsideNotice(store).toStdString();
                    // The moved name is the link itself, as it was.
                    EXPECT_TRUE(tmtest::StatusOf(opened.setAsideTo + place.suffix).exists);
                    EXPECT_EQ(tablesOf(opened.database), QStringList{"Calls"});
                    struct stat status {};
                    ASSERT_EQ(::lstat(QFile::encodeName(store).constData(), &status), 0);
                    EXPECT_EQ(status.st_mode, S_IFREG | 0600u);
                    EXPECT_EQ(status.st_nlink, 1u);
                    aside = opened.setAsideTo + place.suffix;
                }
                EXPECT_TRUE(sameFile(tmtest::StatusOf(session), file));
                EXPECT_TRUE(sameFile(tmtest::StatusOf(session + "-wal"), log));
                EXPECT_TRUE(sameFile(tmtest::StatusOf(session + "-shm"), index));
                ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session));
                ::unlink(QFile::encodeName(aside).constData());
                for (const char* suffix : {"", "-wal", "-shm"})
                    ::unlink(QFile::encodeName(store + suffix).constData());
            }
        }
    }
    EXPECT_EQ(tablesOf(open), QStringList{"Results"});
}

// A name of a store that holds no regular file (a pipe, a folder) is set aside as a link is, by
// its own name and without waiting on the pipe, and a fresh store made in its place.
TEST(PrivateStores, ANameThatHoldsNoRegularFileIsSetAside) {
    const QString store = DataFolder() + "/DeadLetters.db";
    const struct {
        const char* what;
        std::function<int(const QByteArray&)> make;
        bool (*is)(mode_t);
    } kinds[] = {
        {"a pipe", [](const QByteArray& name) { return ::mkfifo(name.constData(), 0600); },
         [](mode_t mode) { return S_ISFIFO(mode); }},
        {"a folder", [](const QByteArray& name) { return ::mkdir(name.constData(), 0700); },
         [](mode_t mode) { return S_ISDIR(mode); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_EQ(kind.make(QFile::encodeName(store)), 0);
        OpenedPrivateStore opened = openPrivateStoreOrSetAside(store, callsTables());
        EXPECT_TRUE(opened.linked.contains("is no regular file")) << opened.linked.toStdString();
        EXPECT_TRUE(opened.setAsideNotice(store).contains(opened.setAsideTo));
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(opened.setAsideTo).constData(), &status), 0);
        EXPECT_TRUE(kind.is(status.st_mode));
        EXPECT_EQ(tablesOf(opened.database), QStringList{"Calls"});
        opened.database = Database();
        for (const char* suffix : {"", "-wal", "-shm"})
            ::unlink(QFile::encodeName(store + suffix).constData());
        ::remove(QFile::encodeName(opened.setAsideTo).constData());
    }
}

// A store is made the owner's alone from its first byte, and one an earlier version left open to
// others is narrowed before the engine opens it.
TEST(PrivateStores, AStoreIsTheOwnersAloneFromItsFirstByte) {
    const QString store = DataFolder() + "/DeadLetters.db";
    const mode_t previous = ::umask(0);
    { OpenedPrivateStore opened = openPrivateStoreOrSetAside(store, callsTables()); }
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(store).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0666), 0);
    {
        OpenedPrivateStore opened = openPrivateStoreOrSetAside(store, callsTables());
        EXPECT_TRUE(opened.setAsideTo.isEmpty());
        for (const char* suffix : {"", "-wal", "-shm"}) {
            ASSERT_EQ(::lstat(QFile::encodeName(store + suffix).constData(), &status), 0)
                << suffix;
            EXPECT_EQ(status.st_mode & 07777, 0600u) << suffix;
        }
    }
}

// In a data folder that is not this user's alone (its group, which has other members, may write
// in it, or a folder above it is open to others without the sticky bit) no store is opened nor
// made, and the refusal says which folder and why, once in a box too. What lies there is not
// touched: a link at a store's name is neither opened nor moved aside, a log beside it stays.
TEST(PrivateStores, NoStoreIsKeptInAFolderOthersCanChange) {
    class SharedGroups final : public GroupMembers {
    public:
        bool hasMemberOtherThan(gid_t, uid_t) const override { return true; }
    } shared;
    const GroupMembers::ScopedInstall sharedInstalled(shared);
    const QString data = DataFolder();
    const QString store = data + "/DirectorCalls.db";
    const QString uploads = data + "/AppUploads.db";
    const QString elsewhere = tmtest::tempRoot() + "/home/elsewhere.db";
    tmtest::writeTextFile(elsewhere, "another's file");
    ASSERT_TRUE(QFile::link(elsewhere, uploads));
    tmtest::writeTextFile(store + "-wal", "a log left there");
    const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::System);
    const struct {
        const char* what;
        QString folder;
        mode_t mode;
        const char* why;
    } cases[] = {
        {"its group may write in the data folder", data, 0775,
         "others may write in the folder (its group, gid"},
        {"a folder above is open to all", QFileInfo(data).path(), 0777,
         "others may rename what a folder on the way holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), c.mode), 0);
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        testing::internal::CaptureStderr();
        for (const QString& name : {store, store, uploads}) {
            try {
                openPrivateStoreOrSetAside(name, callsTables());
                ADD_FAILURE() << "opened " << name.toStdString();
            } catch (const TmError& error) {
                EXPECT_EQ(error.number(), ErrorNumber::PathFileAccess);
                EXPECT_TRUE(error.description().contains(c.why))
                    << error.description().toStdString();
            }
        }
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
        EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains(c.why));
        EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::System), before);
        EXPECT_EQ(QFile::symLinkTarget(uploads), elsewhere);
        EXPECT_EQ(tmtest::readTextFile(elsewhere), "another's file");
        ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), 0755), 0);
    }
}

// Without a data folder of this user's alone a store is kept in memory for the run, whichever
// way the folder is missing or refused: said once in a box, each open finding what the last one
// wrote, nothing made on the disk, and nothing left once the run (the process's state) ends.
TEST(PrivateStores, WithoutADataFolderOfItsOwnAStoreIsKeptInMemoryForTheRun) {
    QString home;
    const struct {
        const char* name;
        std::function<void()> shape;
        const char* why;
    } cases[] = {
        {"the data home is a file", [&] { tmtest::writeTextFile(home, "a file"); },
         "Path not found: "},
        {"a file in the data folder's place",
         [&] { tmtest::writeTextFile(home + "/Tallymaker Control", "a file"); },
         "Path not found: "},
        // Root may write in a folder of mode 0555; nobody may make a folder in /proc.
        {"a data home no one may write in",
         [&] {
             if (::geteuid() == 0) {
                 qputenv("XDG_DATA_HOME", "/proc");
                 return;
             }
             ASSERT_TRUE(QDir().mkpath(home));
             ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0555), 0);
         },
         "Path not found: "},
        {"a data folder others may write in",
         [&] {
             ASSERT_TRUE(QDir().mkpath(home + "/Tallymaker Control"));
             ASSERT_EQ(::chmod(QFile::encodeName(home + "/Tallymaker Control").constData(), 0777),
                       0);
         },
         "anyone may write in the folder"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmtest::prompts().clear();
        tmtest::prompts().answerMessage(PromptResult::Ok);
        const QString file = QStringLiteral("Calls%1.db").arg(++round);
        home = tmtest::tempRoot() + "/nodata" + QString::number(round);
        qputenv("XDG_DATA_HOME", home.toLocal8Bit());
        c.shape();
        const QString path = PrivateStorePath(file);
        EXPECT_EQ(path, file + " (in memory only)");
        ASSERT_TRUE(KeptInMemory(path));
        for (int id = 1; id <= 2; ++id) {
            OpenedPrivateStore opened = openPrivateStoreOrSetAside(
                PrivateStorePath(file), callsTables(), StoreLayout{2, [](Database&, int) {}});
            EXPECT_TRUE(opened.setAsideTo.isEmpty());
            opened.database.execute("INSERT INTO Calls (ID) VALUES (?)", {id});
            EXPECT_EQ(opened.database.lookup("SELECT SUM(ID) FROM Calls").toInt32(),
                      id * (id + 1) / 2);
        }
        // Another store is another database.
        EXPECT_EQ(openPrivateStore(PrivateStorePath("Other.db"), callsTables())
                      .lookup("SELECT COUNT(*) FROM Calls")
                      .toInt32(),
                  0);
        ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
        const QString told = tmtest::prompts().messages()[0].text;
        EXPECT_TRUE(told.contains(c.why)) << told.toStdString();
        EXPECT_TRUE(told.contains("kept in memory only")) << told.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home + "/Tallymaker Control/" + file));
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(path)));
        ::chmod(QFile::encodeName(home).constData(), 0755);
    }
    // The run ends: what it held in memory goes with it.
    ProcessState::resetAll();
    EXPECT_EQ(openPrivateStore("Calls1.db (in memory only)", callsTables())
                  .lookup("SELECT COUNT(*) FROM Calls")
                  .toInt32(),
              0);
}
