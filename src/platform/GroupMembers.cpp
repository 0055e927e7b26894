#include "platform/GroupMembers.h"

#include "platform/AccessLists.h"
#include "platform/Clock.h"
#include "platform/ProcessState.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>

#include <cerrno>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <vector>

namespace tally {

namespace {

// Reads an entry of the system's databases through a call of the `_r` kind, growing the buffer
// while the entry does not fit; the call's result (0, or an error number).
template <typename Call> int readEntry(std::vector<char>& buffer, const Call& call) {
    for (buffer.resize(16384);; buffer.resize(buffer.size() * 2)) {
        const int result = call(buffer.data(), buffer.size());
        if (result != ERANGE || buffer.size() >= (size_t(1) << 24))
            return result;
    }
}

class SystemAccountLists final : public AccountLists {
public:
    Group group(gid_t id) const override {
        std::vector<char> buffer;
        struct group entry {};
        struct group* found = nullptr;
        const int result = readEntry(buffer, [&](char* data, size_t size) {
            return ::getgrgid_r(id, &entry, data, size, &found);
        });
        if (result != 0)
            return {Lookup::Failed, {}};
        if (!found)
            return {Lookup::Missing, {}};
        Group group{Lookup::Found, {}};
        for (char** member = found->gr_mem; member && *member; ++member)
            group.members.emplace_back(*member);
        return group;
    }

    Lookup account(const QByteArray& name, uid_t& uid) const override {
        std::vector<char> buffer;
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int result = readEntry(buffer, [&](char* data, size_t size) {
            return ::getpwnam_r(name.constData(), &entry, data, size, &found);
        });
        if (result != 0)
            return Lookup::Failed;
        if (!found)
            return Lookup::Missing;
        uid = found->pw_uid;
        return Lookup::Found;
    }

    // Read through one cursor the whole process shares, so one reader at a time. The end of the
    // list and a failure both end it; only errno tells them apart.
    std::optional<std::vector<Account>> accounts() const override {
        const QMutexLocker lock(&m_mutex);
        std::vector<Account> accounts;
        ::setpwent();
        for (;;) {
            errno = 0;
            const struct passwd* account = ::getpwent();
            if (!account)
                break;
            accounts.push_back({account->pw_uid, account->pw_gid});
        }
        const int error = errno;
        ::endpwent();
        if (error != 0 && error != ENOENT)
            return std::nullopt;
        return accounts;
    }

    QByteArray version() const override {
        QByteArray version;
        for (const char* file : {"/etc/passwd", "/etc/group", "/etc/nsswitch.conf"}) {
            struct stat status {};
            if (::stat(file, &status) == 0)
                version += QByteArray::number(qulonglong(status.st_ino)) + ':' +
                           QByteArray::number(qlonglong(status.st_mtim.tv_sec)) + '.' +
                           QByteArray::number(qlonglong(status.st_mtim.tv_nsec)) + ':' +
                           QByteArray::number(qlonglong(status.st_size));
            version += ';';
        }
        return version;
    }

private:
    mutable QMutex m_mutex;
};

// How long an answer holds at most, whatever the files say: accounts a directory service gives
// change without them.
constexpr qint64 kAnswerHoldsMs = 5 * 60 * 1000;

class SystemGroupMembers final : public GroupMembers {
public:
    bool hasMemberOtherThan(gid_t group, uid_t user) const override {
        return !otherMembers(group, user).isEmpty();
    }

    // Asked for every folder on the way at every check of the locks: the lists are read once, and
    // again only when their version changed or the answer has grown old.
    QString otherMembers(gid_t group, uid_t user) const override {
        const AccountLists& lists = AccountLists::current();
        const QByteArray version = lists.version();
        const QDateTime now = Clock::current().now();
        const QMutexLocker lock(&m_mutex);
        if (version != m_version || &lists != m_lists) {
            m_answers.clear();
            m_version = version;
            m_lists = &lists;
        }
        const auto key = std::make_pair(group, user);
        if (const auto known = m_answers.find(key);
            known != m_answers.end() && qAbs(known->second.readAt.msecsTo(now)) < kAnswerHoldsMs)
            return known->second.why;
        const QString why = read(lists, group, user);
        m_answers[key] = {why, now};
        return why;
    }

    void forget() const {
        const QMutexLocker lock(&m_mutex);
        m_answers.clear();
        m_version.clear();
        m_lists = nullptr;
    }

private:
    // Anything that cannot be read counts as another member: nothing tells that there is none.
    static QString read(const AccountLists& lists, gid_t id, uid_t user) {
        const AccountLists::Group group = lists.group(id);
        if (group.lookup == AccountLists::Lookup::Failed)
            return QStringLiteral("cannot be looked up");
        if (group.lookup == AccountLists::Lookup::Missing)
            return QStringLiteral("is listed nowhere");
        for (const QByteArray& member : group.members) {
            uid_t uid = 0;
            switch (lists.account(member, uid)) {
            case AccountLists::Lookup::Failed:
                return QStringLiteral("lists %1, whose account cannot be looked up")
                    .arg(QString::fromLocal8Bit(member));
            // A listed name of no account belongs to nobody who can log in now, but an account
            // made later under it is a member at once: counted as someone else.
            case AccountLists::Lookup::Missing:
                return QStringLiteral("lists %1, a name no account has yet")
                    .arg(QString::fromLocal8Bit(member));
            case AccountLists::Lookup::Found:
                if (uid != user)
                    return QStringLiteral("has other members");
                break;
            }
        }
        const std::optional<std::vector<AccountLists::Account>> accounts = lists.accounts();
        if (!accounts)
            return QStringLiteral("may be another account's primary group: the accounts cannot "
                                  "be read");
        bool userListed = false;
        for (const AccountLists::Account& account : *accounts) {
            if (account.group == id && account.uid != user)
                return QStringLiteral("has other members");
            userListed = userListed || account.uid == user;
        }
        // A list that lacks the user's own account is not the whole list (a directory service
        // that does not enumerate its accounts): those it lacks may have the group.
        if (!userListed)
            return QStringLiteral("may be another account's primary group: the accounts are "
                                  "not all listed");
        return {};
    }

    struct Answer {
        QString why;
        QDateTime readAt; // a clock set back meanwhile reads the lists again too
    };
    mutable QMutex m_mutex;
    mutable QByteArray m_version;
    mutable const AccountLists* m_lists = nullptr;
    mutable std::map<std::pair<gid_t, uid_t>, Answer> m_answers;
};

SystemGroupMembers& systemGroupMembers() {
    static SystemGroupMembers system;
    return system;
}

const ProcessState::Registration answersReset([] { systemGroupMembers().forget(); });

} // namespace

QString OthersWriteRight(const QByteArray& path, const struct stat& status) {
    if ((status.st_mode & S_IWOTH) != 0)
        return QStringLiteral("anyone may write in it");
    const GroupMembers& members = GroupMembers::current();
    const uid_t me = ::geteuid();
    const auto sharedGroup = [&](gid_t group) -> QString {
        const QString why = members.otherMembers(group, me);
        return why.isEmpty() ? QString() : QStringLiteral("its group, gid %1, %2").arg(group).arg(why);
    };
    const std::optional<std::vector<AclEntry>> entries = AccessLists::current().entriesOf(path);
    if (!entries)
        return QStringLiteral("its access list cannot be read");
    if (entries->empty()) {
        if ((status.st_mode & S_IWGRP) != 0)
            return sharedGroup(status.st_gid);
        return {};
    }
    // With an access list the mode's group bits are its mask, which bounds every entry but the
    // owner's and the others': each entry that grants write through it is someone's right.
    constexpr unsigned kWrite = 2;
    unsigned mask = kWrite;
    for (const AclEntry& entry : *entries)
        if (entry.tag == AclEntry::Tag::Mask)
            mask = entry.rights;
    const bool throughMask = (mask & kWrite) != 0;
    for (const AclEntry& entry : *entries) {
        if ((entry.rights & kWrite) == 0)
            continue;
        switch (entry.tag) {
        case AclEntry::Tag::Others:
            return QStringLiteral("anyone may write in it");
        case AclEntry::Tag::User:
            if (throughMask && entry.id != me)
                return QStringLiteral("its access list lets the user uid %1 write in it")
                    .arg(entry.id);
            break;
        case AclEntry::Tag::OwningGroup:
            if (throughMask)
                if (const QString shared = sharedGroup(status.st_gid); !shared.isEmpty())
                    return shared;
            break;
        case AclEntry::Tag::Group:
            if (!throughMask)
                break;
            if (const QString why = members.otherMembers(gid_t(entry.id), me); !why.isEmpty())
                return QStringLiteral("its access list lets the group gid %1, which %2, write in "
                                      "it")
                    .arg(entry.id)
                    .arg(why);
            break;
        case AclEntry::Tag::Owner:
        case AclEntry::Tag::Mask:
            break;
        }
    }
    return {};
}

bool OthersMayWrite(const QByteArray& path, const struct stat& status) {
    return !OthersWriteRight(path, status).isEmpty();
}

GroupMembers& GroupMembers::fallback() {
    return systemGroupMembers();
}

AccountLists& AccountLists::fallback() {
    static SystemAccountLists system;
    return system;
}

} // namespace tally
