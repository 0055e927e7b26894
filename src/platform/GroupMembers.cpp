#include "platform/GroupMembers.h"

#include <QByteArray>
#include <QMutex>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tally {

namespace {

// The account of the name `name`; none when no account has it.
bool accountOf(const char* name, uid_t& uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    uid = found->pw_uid;
    return true;
}

class SystemGroupMembers final : public GroupMembers {
public:
    bool hasMemberOtherThan(gid_t group, uid_t user) const override {
        std::vector<char> buffer(65536);
        struct group entry {};
        struct group* found = nullptr;
        if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return true;
        for (char** member = found->gr_mem; member && *member; ++member) {
            uid_t uid = 0;
            // A listed name of no account belongs to nobody who can log in, but it is still a
            // name another account may take later: counted as someone else.
            if (!accountOf(*member, uid) || uid != user)
                return true;
        }
        return anotherAccountOfPrimaryGroup(group, user);
    }

private:
    // Whether an account other than `user` has `group` as its primary group. The account list
    // is read through one cursor the whole process shares, so one reader at a time.
    bool anotherAccountOfPrimaryGroup(gid_t group, uid_t user) const {
        const QMutexLocker lock(&m_mutex);
        bool other = false;
        ::setpwent();
        while (const struct passwd* account = ::getpwent()) {
            if (account->pw_gid == group && account->pw_uid != user) {
                other = true;
                break;
            }
        }
        ::endpwent();
        return other;
    }

    mutable QMutex m_mutex;
};

} // namespace

bool OthersMayWrite(mode_t mode, gid_t group) {
    if ((mode & S_IWOTH) != 0)
        return true;
    return (mode & S_IWGRP) != 0 && GroupMembers::current().hasMemberOtherThan(group, ::geteuid());
}

GroupMembers& GroupMembers::fallback() {
    static SystemGroupMembers system;
    return system;
}

} // namespace tally
