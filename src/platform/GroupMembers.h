#pragma once

#include "platform/Installable.h"

#include <sys/types.h>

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

    // The system's own lists (the group and account databases).
    static GroupMembers& fallback();
};

// Whether a user other than this one (the effective user) may write in a folder of `mode` and
// `group`: anyone may, or its group may and has a member besides this user. A group of this
// user's own, whose only member is this user, gives no one else a right.
bool OthersMayWrite(mode_t mode, gid_t group);

} // namespace tally
