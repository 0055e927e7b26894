// Who besides the user may write in a folder is read from the system: its mode, and every entry
// of its access list that grants write through the list's mask, to a user by name or to a group
// with a member besides the user. A list that cannot be read counts as one that gives others
// write.

#include "platform/AccessLists.h"
#include "platform/GroupMembers.h"
#include "support/GivenAccessLists.h"
#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace tally;
using Tag = AclEntry::Tag;

namespace {

constexpr gid_t kSharedGroup = 4242; // the user and someone else
constexpr gid_t kOwnGroup = 4243;    // the user alone
constexpr uid_t kOther = 4244;       // another user

class TestGroups final : public GroupMembers {
public:
    bool hasMemberOtherThan(gid_t group, uid_t user) const override {
        if (group == kSharedGroup || group == kOwnGroup)
            return group == kSharedGroup;
        return GroupMembers::fallback().hasMemberOtherThan(group, user);
    }
};

QByteArray attributeOf(const std::vector<AclEntry>& entries) {
    QByteArray bytes(4 + 8 * qsizetype(entries.size()), '\0');
    auto* data = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint32>(2, data);
    const std::map<Tag, quint16> tags{{Tag::Owner, 1},  {Tag::User, 2}, {Tag::OwningGroup, 4},
                                      {Tag::Group, 8},  {Tag::Mask, 16}, {Tag::Others, 32}};
    for (size_t i = 0; i < entries.size(); ++i) {
        qToLittleEndian<quint16>(tags.at(entries[i].tag), data + 4 + 8 * i);
        qToLittleEndian<quint16>(quint16(entries[i].rights), data + 6 + 8 * i);
        qToLittleEndian<quint32>(entries[i].id, data + 8 + 8 * i);
    }
    return bytes;
}

} // namespace

TEST(WriteRights, TheAttributesBytesAreReadAsTheSystemWritesThem) {
    const std::vector<AclEntry> entries =
        tmtest::AccessListOf(0750, {{Tag::User, kOther, 7}, {Tag::Group, kSharedGroup, 6}}, 5);
    EXPECT_EQ(ParseAccessAcl(attributeOf(entries)), entries);
    QByteArray wrongVersion = attributeOf(entries);
    wrongVersion[0] = 1;
    QByteArray unknownTag = attributeOf(entries);
    unknownTag[4] = 0x40;
    for (const QByteArray& bytes :
         {wrongVersion, unknownTag, attributeOf(entries).chopped(3), QByteArray("\2\0\0", 3)})
        EXPECT_EQ(ParseAccessAcl(bytes), std::nullopt) << bytes.toHex().toStdString();
}

TEST(WriteRights, EveryEntryThatGrantsWriteThroughTheMaskCounts) {
    TestGroups groups;
    const GroupMembers::ScopedInstall groupsInstalled(groups);
    tmtest::GivenAccessLists lists;
    const AccessLists::ScopedInstall listsInstalled(lists);
    const QString folder = tmtest::tempRoot() + "/judged";
    ASSERT_TRUE(QDir().mkpath(folder));
    const uid_t me = ::geteuid();
    const struct {
        const char* name;
        mode_t mode;
        gid_t group;
        std::optional<std::vector<AclEntry>> list;
        const char* right; // empty: no one else may write
    } cases[] = {
        {"0755, no list", 0755, kSharedGroup, std::vector<AclEntry>(), ""},
        {"0775, a group of the user alone", 0775, kOwnGroup, std::vector<AclEntry>(), ""},
        {"0775, a group of two", 0775, kSharedGroup, std::vector<AclEntry>(),
         "its group, gid 4242, has other members"},
        {"0757", 0757, kOwnGroup, std::vector<AclEntry>(), "anyone may write in it"},
        {"another user named with write", 0770, kOwnGroup,
         tmtest::AccessListOf(0700, {{Tag::User, kOther, 7}}),
         "its access list lets the user uid 4244 write in it"},
        {"another user named, the mask hides the write", 0750, kOwnGroup,
         tmtest::AccessListOf(0700, {{Tag::User, kOther, 7}}, 5), ""},
        {"another user named without write", 0750, kOwnGroup,
         tmtest::AccessListOf(0700, {{Tag::User, kOther, 5}}), ""},
        {"the user named", 0770, kOwnGroup, tmtest::AccessListOf(0700, {{Tag::User, me, 7}}), ""},
        {"a group of two named with write", 0770, kOwnGroup,
         tmtest::AccessListOf(0700, {{Tag::Group, kSharedGroup, 7}}),
         "its access list lets the group gid 4242, which has other members, write in it"},
        {"a group of two named, the mask hides the write", 0750, kOwnGroup,
         tmtest::AccessListOf(0700, {{Tag::Group, kSharedGroup, 7}}, 5), ""},
        {"a group of the user alone named with write", 0770, kOwnGroup,
         tmtest::AccessListOf(0700, {{Tag::Group, kOwnGroup, 7}}), ""},
        // With a list, the mode's group bits are its mask: the owning group's own entry counts.
        {"the owning group of two writes through the mask", 0770, kSharedGroup,
         tmtest::AccessListOf(0770, {{Tag::User, me, 7}}), "its group, gid 4242, has other members"},
        {"the owning group of two reads only, the mask would let it write", 0770, kSharedGroup,
         tmtest::AccessListOf(0750, {{Tag::User, me, 7}}), ""},
        {"a list that cannot be read", 0700, kOwnGroup, std::nullopt,
         "its access list cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lists.give(folder, c.list);
        struct stat status {};
        status.st_mode = S_IFDIR | c.mode;
        status.st_uid = me;
        status.st_gid = c.group;
        EXPECT_EQ(OthersWriteRight(QFile::encodeName(folder), status), c.right);
        EXPECT_EQ(OthersMayWrite(QFile::encodeName(folder), status), *c.right != '\0');
    }
}

// The system's own lists, where the file system here keeps them (setfacl from the package acl).
TEST(WriteRights, TheSystemsAccessListsAreRead) {
    const QString setfacl = QStandardPaths::findExecutable("setfacl");
    if (setfacl.isEmpty())
        GTEST_SKIP() << "setfacl (Debian package acl) is not installed";
    const QString folder = tmtest::tempRoot() + "/judged";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const auto set = [&](const QString& entries) {
        return QProcess::execute(setfacl, {"-m", entries, folder}) == 0;
    };
    if (!set("u:4244:rwx"))
        GTEST_SKIP() << "the file system here keeps no access lists";
    struct stat status {};
    const QByteArray native = QFile::encodeName(folder);
    const auto right = [&] {
        EXPECT_EQ(::stat(native.constData(), &status), 0);
        return OthersWriteRight(native, status);
    };
    EXPECT_EQ(right(), "its access list lets the user uid 4244 write in it");
    ASSERT_TRUE(set("m::r-x"));
    EXPECT_EQ(right(), "");
    ASSERT_TRUE(QProcess::execute(setfacl, {"-b", folder}) == 0);
    EXPECT_EQ(right(), "");
    // A group the system does not list cannot be shown to hold the user alone.
    ASSERT_TRUE(set("g:4242:rwx"));
    EXPECT_EQ(right(), "its access list lets the group gid 4242, which is listed nowhere, write "
                       "in it");
}

namespace {

// The system's lists as a test gives them, each lookup counted.
class TestAccountLists final : public AccountLists {
public:
    Group group(gid_t) const override {
        ++groupReads;
        return groupFound;
    }
    Lookup account(const QByteArray& name, uid_t& uid) const override {
        const auto found = names.find(name);
        if (found == names.end())
            return Lookup::Missing;
        if (!found->second)
            return Lookup::Failed;
        uid = *found->second;
        return Lookup::Found;
    }
    std::optional<std::vector<Account>> accounts() const override { return all; }
    QByteArray version() const override { return listsVersion; }

    Group groupFound{Lookup::Found, {}};
    std::map<QByteArray, std::optional<uid_t>> names; // nothing: its lookup fails
    std::optional<std::vector<Account>> all;
    QByteArray listsVersion = "1";
    mutable int groupReads = 0;
};

} // namespace

// A group counts as the user's alone only when every list says so: a lookup that fails, a name
// no account has, or an account list that cannot be read whole counts as another member, and
// says why.
TEST(GroupMembersOfTheSystem, AListThatCannotBeReadCountsAsAnotherMember) {
    const uid_t me = ::geteuid();
    constexpr gid_t kGroup = 4250;
    using Lookup = AccountLists::Lookup;
    const std::vector<AccountLists::Account> meAlone{{me, kGroup}, {kOther, kGroup + 1}};
    const struct {
        const char* name;
        AccountLists::Group group;
        std::optional<std::vector<AccountLists::Account>> accounts;
        const char* why; // empty: the user's alone
    } cases[] = {
        {"the user listed, the user's primary group", {Lookup::Found, {"me"}}, meAlone, ""},
        {"the group's lookup fails", {Lookup::Failed, {}}, meAlone, "cannot be looked up"},
        {"no such group", {Lookup::Missing, {}}, meAlone, "is listed nowhere"},
        {"another account listed", {Lookup::Found, {"me", "other"}}, meAlone, "has other members"},
        {"a name no account has", {Lookup::Found, {"ghost"}}, meAlone,
         "lists ghost, a name no account has yet"},
        {"a name whose lookup fails", {Lookup::Found, {"failing"}}, meAlone,
         "lists failing, whose account cannot be looked up"},
        {"another account's primary group", {Lookup::Found, {}},
         std::vector<AccountLists::Account>{{me, kGroup}, {kOther, kGroup}}, "has other members"},
        {"the accounts cannot be read", {Lookup::Found, {}}, std::nullopt,
         "may be another account's primary group: the accounts cannot be read"},
        {"the accounts listed lack the user's own", {Lookup::Found, {}},
         std::vector<AccountLists::Account>{{kOther, kGroup + 1}},
         "may be another account's primary group: the accounts are not all listed"},
    };
    TestAccountLists lists;
    lists.names = {{"me", me}, {"other", kOther}, {"failing", std::nullopt}};
    const AccountLists::ScopedInstall installed(lists);
    int version = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lists.groupFound = c.group;
        lists.all = c.accounts;
        lists.listsVersion = QByteArray::number(++version);
        EXPECT_EQ(GroupMembers::fallback().otherMembers(kGroup, me), c.why);
        EXPECT_EQ(GroupMembers::fallback().hasMemberOtherThan(kGroup, me), *c.why != '\0');
    }
}

// The lists are read once for a group, and again only when their files changed or the answer
// has grown old: not at every check of the folders.
TEST(GroupMembersOfTheSystem, TheListsAreReadAgainOnlyWhenTheAnswerCanHaveChanged) {
    TestAccountLists lists;
    lists.names = {{"me", ::geteuid()}};
    lists.groupFound = {AccountLists::Lookup::Found, {"me"}};
    lists.all = std::vector<AccountLists::Account>{{::geteuid(), 4250}};
    const AccountLists::ScopedInstall installed(lists);
    const GroupMembers& members = GroupMembers::fallback();
    for (int check = 0; check < 8; ++check)
        EXPECT_FALSE(members.hasMemberOtherThan(4250, ::geteuid()));
    EXPECT_EQ(lists.groupReads, 1);
    // Another group is its own answer.
    EXPECT_FALSE(members.hasMemberOtherThan(4251, ::geteuid()));
    EXPECT_EQ(lists.groupReads, 2);
    // A member added: the group file changed.
    lists.groupFound.members.push_back("ghost");
    tmtest::testClock().advanceMs(60 * 1000);
    EXPECT_FALSE(members.hasMemberOtherThan(4250, ::geteuid()));
    lists.listsVersion = "2";
    EXPECT_TRUE(members.hasMemberOtherThan(4250, ::geteuid()));
    EXPECT_EQ(lists.groupReads, 3);
    // A directory service's change shows in no file: the answer holds five minutes at most.
    lists.groupFound.members = {"me"};
    tmtest::testClock().advanceMs(5 * 60 * 1000 - 1);
    EXPECT_TRUE(members.hasMemberOtherThan(4250, ::geteuid()));
    tmtest::testClock().advanceMs(1);
    EXPECT_FALSE(members.hasMemberOtherThan(4250, ::geteuid()));
    EXPECT_EQ(lists.groupReads, 4);
}
