#pragma once

#include "platform/Installable.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace tally {

// Who belongs to a group of the system: the names its entry lists, and every account whose
// primary group it is. Behind an interface so that tests can name a group of two members
// without changing the system's lists.
class GroupMembers : public Installable<GroupMembers> {
public:
    virtual ~GroupMembers() = default;
    // Whether an account other than `user` belongs to `group`. A group that cannot be looked up
    // counts as having others: nothing tells that it has not.
    virtual bool hasMemberOtherThan(gid_t group, uid_t user) const = 0;
    // Why `group` counts as having a member other than `user`, in words that follow "its group,
    // gid N," ("has other members"); empty when it does not.
    virtual QString otherMembers(gid_t group, uid_t user) const {
        return hasMemberOtherThan(group, user) ? QStringLiteral("has other members") : QString();
    }

    // The system's own lists (AccountLists), each group's answer read again only when the lists
    // can have changed.
    static GroupMembers& fallback();
};

// The system's group and account databases as GroupMembers reads them: behind an interface so
// that tests can make a lookup fail, or the list of accounts come back short.
class AccountLists : public Installable<AccountLists> {
public:
    virtual ~AccountLists() = default;
    enum class Lookup { Found, Missing, Failed };
    struct Group {
        Lookup lookup = Lookup::Failed;
        std::vector<QByteArray> members; // the names its entry lists
    };
    struct Account {
        uid_t uid = 0;
        gid_t group = 0; // its primary group
    };
    virtual Group group(gid_t id) const = 0;
    // The account of the name `name` (its uid in `uid` when found).
    virtual Lookup account(const QByteArray& name, uid_t& uid) const = 0;
    // Every account; nothing when the list cannot be read.
    virtual std::optional<std::vector<Account>> accounts() const = 0;
    // What changes whenever the lists may have changed (the times of the files they are read
    // from): an answer read under the same version still holds.
    virtual QByteArray version() const = 0;

    static AccountLists& fallback();
};

// Whether a user other than this one (the effective user) may write in the file at `path`, whose
// status is `status`, by any right the system grants besides its owner's: anyone may; its group
// may and has a member besides this user; or an entry of its access list grants write, through
// the list's mask, to another user by name, or to a group (its own or one named) with a member
// besides this user. A group of this user's own, whose only member is this user, gives no one
// else a right. An access list that cannot be read counts as one that gives others write.
bool OthersMayWrite(const QByteArray& path, const struct stat& status);
// The right by which another user may write there, in words ("its group, gid 4242, has other
// members"); empty when no one else may.
QString OthersWriteRight(const QByteArray& path, const struct stat& status);

} // namespace tally
