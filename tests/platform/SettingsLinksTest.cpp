// The settings files are the program's own: one that is a link (symbolic or hard) to the open
// session or to its write-ahead log, made before the session opened or after, is never read,
// written through nor narrowed. Its settings start from their defaults, what is saved is kept in
// memory and each save raises, one box says so, and the session keeps its bytes,
// tables, mode and locks. A symbolic link to a plain file of the user's own is followed, and that
// file keeps its mode and comments.

#include "platform/GroupMembers.h"
#include "platform/Paths.h"
#include "platform/ProcessState.h"
#include "platform/SettingsStore.h"
#include "platform/db/Database.h"
#include "support/ErrorNumber.h"
#include "support/GivenAccessLists.h"
#include "support/SessionLocks.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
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

                tmtest::prompts().clear();
                tmtest::prompts().answerMessage(PromptResult::Ok);
                testing::internal::CaptureStderr();
                EXPECT_EQ(SettingsStore::get(app, "Settings", "Language", "default"), "default");
                EXPECT_EQ(tmtest::errorNumberOf(
                              [app] { SettingsStore::save(app, "Settings", "Language", "3"); }),
                          ErrorNumber::PathFileAccess);
                EXPECT_EQ(SettingsStore::get(app, "Settings", "Language", "default"), "3");
                EXPECT_EQ(tmtest::errorNumberOf(
                              [app] { SettingsStore::remove(app, "Settings", "Language"); }),
                          ErrorNumber::PathFileAccess);
                EXPECT_FALSE(SettingsStore::contains(app, "Settings", "Language"));
                EXPECT_EQ(tmtest::errorNumberOf(
                              [app] { SettingsStore::save(app, "Settings", "Language", "4"); }),
                          ErrorNumber::PathFileAccess);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
                EXPECT_TRUE(tmtest::prompts().messages()[0].text.startsWith(
                    "The settings file " + file + " is not used"))
                    << tmtest::prompts().messages()[0].text.toStdString();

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

        // A symbolic link leads to a plain file of the user's while the session is not open: it
        // is followed, but what it holds is no settings text, so nothing is written to it. A
        // file of two names is refused at once, and said.
        const bool refused = std::string(kind.name) == "hard link";
        if (refused)
            tmtest::prompts().answerMessage(PromptResult::Ok);
        testing::internal::CaptureStderr();
        EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "LogFileLocation", "none"), "none");
        EXPECT_EQ(tmtest::errorNumberOf([] {
                      SettingsStore::save("WTCP", "Settings", "LogFileLocation", "/var/log");
                  }),
                  ErrorNumber::PathFileAccess);
        testing::internal::GetCapturedStderr();

        EXPECT_TRUE(tmtest::StatusOf(session) == before);
        db::Database open = db::Database::open(session);
        EXPECT_EQ(rowsOf(open), 1);
        ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
    }
}

namespace {

// What a test reads back after the program ends and starts again: nothing kept in memory.
void restart() {
    ProcessState::resetAll();
    PromptService::install(&tmtest::prompts());
}

QString ownSettingsFile(const QString& name, const QByteArray& text) {
    const QString path = tmtest::tempRoot() + "/home/dotfiles/" + name;
    tmtest::writeTextFile(path, text);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

} // namespace

// A settings name that leads to a plain file of the user's own (a link into a folder of settings
// kept elsewhere) is read and written there, the link kept; one that leads to a file the
// program holds, to no regular file, or that shares its file with another name is refused and
// said once in a box, each save raising, and what it leads to stays as it was.
TEST(SettingsLinks, ALinkIsFollowedToTheUsersOwnFileAndRefusedElsewhere) {
    const QString session = makeSession(tmtest::tempRoot() + "/club.tsd");
    db::Database open = db::Database::open(session);
    const QString pipe = tmtest::tempRoot() + "/home/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        const char* name;
        std::function<QString(const QString& app)> target; // what the settings name reaches
        bool symbolic;
        bool followed;
    };
    const Case cases[] = {
        {"a symbolic link to a plain file",
         [](const QString& app) {
             return ownSettingsFile(app + ".ini", "[Settings]\nPort=ttyS9\n");
         },
         true, true},
        {"a symbolic link to the open session", [&](const QString&) { return session; }, true,
         false},
        {"a symbolic link to a pipe", [&](const QString&) { return pipe; }, true, false},
        {"a hard link to a plain file",
         [](const QString& app) {
             return ownSettingsFile(app + "-hard.ini", "[Settings]\nPort=ttyS9\n");
         },
         false, false},
    };
    SettingsStore::privateFolder();
    for (const char* app : {"WTCP", "TCS"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(app) + ", " + c.name);
            const QString file = SettingsStore::filePath(app);
            const QString target = c.target(app);
            const QByteArray native = QFile::encodeName(file);
            ASSERT_EQ(c.symbolic ? ::symlink(QFile::encodeName(target).constData(), native)
                                 : ::link(QFile::encodeName(target).constData(), native),
                      0);
            const tmtest::FileStatus before = tmtest::StatusOf(target);
            tmtest::prompts().clear();
            if (!c.followed)
                tmtest::prompts().answerMessage(PromptResult::Ok);
            testing::internal::CaptureStderr();

            EXPECT_EQ(SettingsStore::get(app, "Settings", "Port", "none"),
                      c.followed ? "ttyS9" : "none");
            const long saved = tmtest::errorNumberOf(
                [app] { SettingsStore::save(app, "Settings", "Language", "3"); });
            const long savedAgain = tmtest::errorNumberOf(
                [app] { SettingsStore::save(app, "Settings", "Server", "9"); });
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(saved, c.followed ? 0 : ErrorNumber::PathFileAccess);
            EXPECT_EQ(savedAgain, saved);
            EXPECT_EQ(tmtest::prompts().messages().size(), c.followed ? 0u : 1u);
            // The name stays what it was: a link stays a link to its file.
            if (c.symbolic) {
                EXPECT_TRUE(S_ISLNK(modeOf(file)));
                EXPECT_EQ(QFile::symLinkTarget(file), target);
            }
            if (c.followed) {
                const QByteArray text = tmtest::readTextFile(target).toUtf8();
                EXPECT_TRUE(text.contains("Port=ttyS9")) << text.toStdString();
                EXPECT_TRUE(text.contains("Language=3")) << text.toStdString();
                EXPECT_EQ(modeOf(target) & 07777, 0600u);
            } else {
                EXPECT_TRUE(tmtest::StatusOf(target) == before);
            }

            restart();
            if (!c.followed)
                tmtest::prompts().answerMessage(PromptResult::Ok); // said again at the start
            testing::internal::CaptureStderr();
            EXPECT_EQ(SettingsStore::get(app, "Settings", "Language", "none"),
                      c.followed ? "3" : "none");
            testing::internal::GetCapturedStderr();
            ASSERT_EQ(::unlink(native.constData()), 0);
            tmtest::prompts().clear();
        }
    }
    EXPECT_TRUE(S_ISFIFO(modeOf(pipe)));
    ASSERT_TRUE(tmtest::HoldsDatabaseLocks(session));
    EXPECT_EQ(rowsOf(open), 1);
}

// A name that holds no regular file itself (a pipe, a folder) holds no settings and takes none.
TEST(SettingsLinks, ANameThatHoldsNoRegularFileIsRefusedAndSaid) {
    SettingsStore::privateFolder();
    const QString file = SettingsStore::filePath("WTCP");
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tmtest::errorNumberOf([] { SettingsStore::save("WTCP", "Settings", "Port", "1"); }),
              ErrorNumber::PathFileAccess);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(tmtest::prompts().messages().size(), 1u);
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains("no regular file"));
    EXPECT_TRUE(S_ISFIFO(modeOf(file)));
}

// A link in a settings folder that another user may write in (its access list lets them) may be
// theirs: it is not followed, not even to read, and what it leads to stays as it was.
TEST(SettingsLinks, ALinkInAFolderOthersCanChangeIsNotFollowed) {
    const QString folder = SettingsStore::privateFolder();
    tmtest::GivenAccessLists lists;
    lists.give(folder, tmtest::AccessListOf(0700, {{AclEntry::Tag::User, 4244, 7}}));
    const AccessLists::ScopedInstall installed(lists);
    const QString target = ownSettingsFile("WTCP.ini", "[Settings]\nPort=ttyS9\n");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(SettingsStore::filePath("WTCP")).constData()),
              0);
    const tmtest::FileStatus before = tmtest::StatusOf(target);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    tmtest::prompts().answerMessage(PromptResult::Ok);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Port", "none"), "none");
    EXPECT_EQ(tmtest::errorNumberOf([] { SettingsStore::save("WTCP", "Settings", "Port", "x"); }),
              ErrorNumber::PathFileAccess);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(tmtest::prompts().messages().empty());
    EXPECT_TRUE(tmtest::prompts().messages()[0].text.contains(
        "it is a link in a folder others can change (" + folder +
        ": others may write in the folder (its access list lets the user uid 4244 write in it))"))
        << tmtest::prompts().messages()[0].text.toStdString();
    EXPECT_TRUE(tmtest::StatusOf(target) == before);
}

// A settings file kept by hand elsewhere (a dotfile the settings name links to) stays what the
// user made it through every save: its mode while no one else may write it, and its comments
// and lines, a changed value written where it stood and a new one at the end of its section.
// One that others may write is narrowed to the user's alone.
TEST(SettingsLinks, ALinkedFileKeepsItsModeAndCommentsWhileOnlyTheUserMayWriteIt) {
    class GroupAnswer final : public GroupMembers {
    public:
        bool hasMemberOtherThan(gid_t, uid_t) const override { return shared; }
        bool shared = false;
    } groups;
    const GroupMembers::ScopedInstall groupsInstalled(groups);
    tmtest::GivenAccessLists lists;
    const AccessLists::ScopedInstall listsInstalled(lists);
    const QByteArray handKept = "; kept with my other dotfiles\n"
                                "[Settings]\n"
                                "; the station's port\n"
                                "Port=ttyS9\n"
                                "\n"
                                "[Printing]\n"
                                "Copies=2\n";
    const struct {
        const char* what;
        mode_t mode;
        bool sharedGroup;
        bool otherUserListed; // the file's access list lets another user write it
        mode_t after;
    } cases[] = {
        {"readable by all", 0644, false, false, 0644},
        {"the user's alone", 0600, false, false, 0600},
        {"a group of the user's alone may write", 0664, false, false, 0664},
        {"a shared group may write", 0664, true, false, 0600},
        {"anyone may write", 0646, false, false, 0600},
        {"its access list lets another user write", 0644, false, true, 0600},
    };
    SettingsStore::privateFolder();
    const QString file = SettingsStore::filePath("WTCP");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = ownSettingsFile("WTCP.ini", handKept);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
        groups.shared = c.sharedGroup;
        lists.clear();
        if (c.otherUserListed)
            lists.give(target, tmtest::AccessListOf(c.mode, {{AclEntry::Tag::User, 4244, 6}}));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(file)), 0);

        SettingsStore::save("WTCP", "Settings", "Language", "3");
        SettingsStore::save("WTCP", "Settings", "Port", "ttyS1");
        EXPECT_EQ(modeOf(target) & 07777, c.after);
        EXPECT_TRUE(S_ISLNK(modeOf(file)));
        EXPECT_EQ(tmtest::readTextFile(target), "; kept with my other dotfiles\n"
                                                "[Settings]\n"
                                                "; the station's port\n"
                                                "Port=ttyS1\n"
                                                "Language=3\n"
                                                "\n"
                                                "[Printing]\n"
                                                "Copies=2\n");
        ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);
    }
}
