// A folder is this user's alone when the user owns it and no one else can write in it: a group
// write counts only when the group has a member besides the user, a write by anyone always.
// Each of the program's folders is judged on its own, and a refused one is said in a box once,
// with the folder, why and what goes without it.

#include "platform/GroupMembers.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/SingleCopyLock.h"
#include "platform/db/PrivateStoreAside.h"
#include "shell/CommandLine.h"
#include "shell/StartUp.h"
#include "support/ErrorNumber.h"
#include "support/GivenAccessLists.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;
using namespace tmtest;

namespace {

// Groups no account of the system has, so that their members are what the test says.
constexpr gid_t kSharedGroup = 4242; // the user and someone else
constexpr gid_t kOwnGroup = 4243;    // the user alone

class TestGroups final : public GroupMembers {
public:
    bool hasMemberOtherThan(gid_t group, uid_t user) const override {
        if (group == kSharedGroup)
            return true;
        if (group == kOwnGroup)
            return false;
        return GroupMembers::fallback().hasMemberOtherThan(group, user);
    }
};

constexpr uid_t kOtherUser = 4244;

struct FolderCase {
    const char* name;
    mode_t mode;
    gid_t group;            // the folder's group; the user's own when it is getegid()
    uid_t owner;            // the folder's owner
    const char* refusedFor; // what the refusal says; empty: the folder is used
    std::vector<AclEntry> acl = {}; // its access list; empty: its mode alone
};

// Puts `folder` in the state of `c`: made when missing, then its mode, group and owner.
void shape(const QString& folder, const FolderCase& c) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray native = QFile::encodeName(folder);
    ASSERT_EQ(::chown(native.constData(), c.owner, c.group), 0) << folder.toStdString();
    ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
}

// What a folder of the table is used for, and whether that went: the test's view of one of the
// program's folders.
struct Role {
    const char* name;
    std::function<QString()> folder;
    std::function<bool()> used;
    FolderUse use;
};

} // namespace

TEST(FolderRule, EachFolderIsUsedOnlyWhenNoOneElseCanWriteInIt) {
    const bool root = ::geteuid() == 0;
    if (!root)
        GTEST_SKIP() << "giving a folder to another group or owner needs root";
    // The user's own group as the system lists it: only a group of the user alone shows the rule.
    ASSERT_FALSE(GroupMembers::fallback().hasMemberOtherThan(::getegid(), ::geteuid()))
        << "the user's primary group has other members here";
    TestGroups groups;
    const GroupMembers::ScopedInstall groupsInstalled(groups);
    const uid_t me = ::geteuid();
    const gid_t mine = ::getegid();
    const FolderCase cases[] = {
        {"0700", 0700, mine, me, ""},
        {"0750", 0750, mine, me, ""},
        {"0775, the user's own group (the system's list)", 0775, mine, me, ""},
        {"0775, a group of the user alone", 0775, kOwnGroup, me, ""},
        {"0775, a group of two members", 0775, kSharedGroup, me,
         "others may write in the folder (its group, gid 4242, has other members)"},
        {"0777", 0777, mine, me, "anyone may write in the folder"},
        {"1777", 01777, mine, me, "anyone may write in the folder"},
        {"another owner", 0700, 65534, 65534, "the folder belongs to another user (uid 65534)"},
        {"0770, another user named in its access list", 0770, mine, me,
         "others may write in the folder (its access list lets the user uid 4244 write in it)",
         AccessListOf(0700, {{AclEntry::Tag::User, kOtherUser, 7}}, 7)},
        {"0750, another user named, the mask hiding the write", 0750, mine, me, "",
         AccessListOf(0700, {{AclEntry::Tag::User, kOtherUser, 7}}, 5)},
        {"0770, a group of two named in its access list", 0770, mine, me,
         "others may write in the folder (its access list lets the group gid 4242, which has "
         "other members, write in it)",
         AccessListOf(0700, {{AclEntry::Tag::Group, kSharedGroup, 7}}, 7)},
        {"0750, a group of two named, the mask hiding the write", 0750, mine, me, "",
         AccessListOf(0700, {{AclEntry::Tag::Group, kSharedGroup, 7}}, 5)},
    };
    GivenAccessLists lists;
    const AccessLists::ScopedInstall listsInstalled(lists);
    const Role roles[] = {
        {"the data folder", [] { return DataFolder(); },
         [] {
             try {
                 db::openPrivateStore(DataFolder() + "/DirectorCalls.db", {});
                 return true;
             } catch (const TmError& error) {
                 EXPECT_EQ(error.number(), ErrorNumber::PathFileAccess);
                 return false;
             }
         },
         FolderUse::DataFiles},
        {"its run folder", [] { return DataFolder() + "/run"; },
         [] {
             std::unique_ptr<SingleCopyLock> lock;
             EXPECT_TRUE(AdmitThisCopy(CommandLine::parse({}), lock));
             return lock != nullptr;
         },
         FolderUse::Meeting},
        {"the settings folder", [] { return SettingsStore::privateFolder(); },
         [] {
             const long error =
                 errorNumberOf([] { SettingsStore::save("WTCP", "Settings", "Port", "ttyS1"); });
             EXPECT_TRUE(error == 0 || error == ErrorNumber::PathFileAccess) << error;
             return error == 0 && SettingsStore::get("WTCP", "Settings", "Port") == "ttyS1";
         },
         FolderUse::Settings},
    };
    int round = 0;
    for (const Role& role : roles) {
        for (const FolderCase& c : cases) {
            SCOPED_TRACE(std::string(role.name) + ", " + c.name);
            // A home of its own for each case, with every folder above of the user's alone.
            const QString home = tempRoot() + "/case" + QString::number(++round);
            const ScopedEnvironment data("XDG_DATA_HOME", home + "/data");
            const ScopedEnvironment config("XDG_CONFIG_HOME", home + "/config");
            ASSERT_TRUE(QDir().mkpath(home + "/data/Tallymaker Control"));
            ASSERT_TRUE(QDir().mkpath(home + "/config"));
            const QString folder = role.folder();
            shape(folder, c);
            lists.clear();
            if (!c.acl.empty())
                lists.give(folder, c.acl);
            const bool refused = *c.refusedFor != '\0';
            prompts().clear();
            if (refused)
                prompts().answerMessage(PromptResult::Ok);

            EXPECT_EQ(role.used(), !refused);
            // Said once, however often it is met.
            static_cast<void>(role.used());
            if (!refused) {
                EXPECT_TRUE(prompts().messages().empty()) << prompts().messages()[0].text.toStdString();
                continue;
            }
            ASSERT_EQ(prompts().messages().size(), 1u);
            const QString told = prompts().messages()[0].text;
            EXPECT_EQ(told, FolderNotUsedText(folder + ": " + c.refusedFor, role.use))
                << told.toStdString();
            // Nothing of a refused folder is changed: its mode stays to be seen.
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, c.mode);
        }
    }
}

// The system's own lists: the user's primary group holds the user alone here, while a group
// that is another account's primary group has a member besides the user.
TEST(FolderRule, TheSystemsGroupListsTellWhoElseBelongs) {
    const GroupMembers& system = GroupMembers::fallback();
    const uid_t me = ::geteuid();
    EXPECT_FALSE(system.hasMemberOtherThan(::getegid(), me));
    EXPECT_TRUE(system.hasMemberOtherThan(::getegid(), me + 1));
    // A group no entry lists cannot be shown to hold the user alone.
    EXPECT_TRUE(system.hasMemberOtherThan(kSharedGroup, me));
    // Another account's primary group.
    std::optional<gid_t> others;
    ::setpwent();
    while (const struct passwd* account = ::getpwent())
        if (account->pw_uid != me && account->pw_gid != ::getegid()) {
            others = account->pw_gid;
            break;
        }
    ::endpwent();
    if (others) {
        EXPECT_TRUE(system.hasMemberOtherThan(*others, me));
    }
}

// A settings save needs the settings folder alone: with no data folder to be had (a file in
// its place) or one others may write in, the value still reaches the file.
TEST(FolderRule, ASettingsSaveNeedsNoDataFolder) {
    const QString data = tempRoot() + "/data";
    ASSERT_TRUE(QDir(data).removeRecursively());
    writeTextFile(data, "a file where the data home would be");
    SettingsStore::save("WTCP", "Settings", "Port", "ttyS2");
    EXPECT_EQ(SettingsStore::get("WTCP", "Settings", "Port"), "ttyS2");
    EXPECT_TRUE(readTextFile(SettingsStore::filePath("WTCP")).contains("Port=ttyS2"));

    ASSERT_TRUE(QFile::remove(data));
    ASSERT_TRUE(QDir().mkpath(data + "/Tallymaker Control"));
    ASSERT_EQ(::chmod(QFile::encodeName(data + "/Tallymaker Control").constData(), 0777), 0);
    SettingsStore::save("TCS", "Settings", "Port", "ttyS3");
    EXPECT_TRUE(readTextFile(SettingsStore::filePath("TCS")).contains("Port=ttyS3"));
    EXPECT_TRUE(prompts().messages().empty());
}

// A folder on the way whose access list lets another user write in it, without the sticky bit,
// refuses every folder of the program's below it; with the mask hiding that write it does not.
TEST(FolderRule, AnAccessListOnAFolderOnTheWayCounts) {
    GivenAccessLists lists;
    const AccessLists::ScopedInstall listsInstalled(lists);
    const QString home = tempRoot() + "/data";
    const QString data = DataFolder();
    for (const unsigned mask : {7u, 5u}) {
        SCOPED_TRACE(mask);
        lists.give(home, AccessListOf(0700, {{AclEntry::Tag::User, kOtherUser, 7}}, mask));
        const QString problem = OwnFolderProblem(data);
        if (mask == 7)
            EXPECT_EQ(problem, data + ": " + QFileInfo(home).canonicalFilePath() +
                                   ": others may rename what a folder on the way holds (its "
                                   "access list lets the user uid 4244 write in it)");
        else
            EXPECT_EQ(problem, "");
    }
}
