#include "support/NoDataFolder.h"

#include "support/TestHarness.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tmtest {

namespace {

// A group that another account has as its primary group: one with a member besides this user.
std::optional<gid_t> groupOfAnotherAccount() {
    std::optional<gid_t> group;
    ::setpwent();
    while (const struct passwd* account = ::getpwent())
        if (account->pw_uid != ::geteuid() && account->pw_gid != ::getegid()) {
            group = account->pw_gid;
            break;
        }
    ::endpwent();
    return group;
}

} // namespace

const std::vector<NoDataFolder>& NoDataFolders() {
    static const std::vector<NoDataFolder> ways = {
        {"the data home is a file",
         [] {
             writeTextFile(tempRoot() + "/data home", "a file");
             return tempRoot() + "/data home";
         }},
        {"a file in the data folder's place",
         [] {
             writeTextFile(tempRoot() + "/blocked/Tallymaker Control", "a file");
             return tempRoot() + "/blocked";
         }},
        // Root may write in a folder of mode 0555; nobody may make a folder in /proc.
        {"a data home no one may write in",
         [] {
             if (::geteuid() == 0)
                 return QStringLiteral("/proc");
             QDir().mkpath(tempRoot() + "/closed");
             ::chmod(QFile::encodeName(tempRoot() + "/closed").constData(), 0555);
             return tempRoot() + "/closed";
         }},
        // A group's write counts when the group has another member (root may give the folder
        // to such a group); anyone's always.
        {"a data folder others may write in",
         [] {
             const QString folder = tempRoot() + "/shared/Tallymaker Control";
             QDir().mkpath(folder);
             const QByteArray native = QFile::encodeName(folder);
             if (const std::optional<gid_t> group = groupOfAnotherAccount();
                 group && ::geteuid() == 0 && ::chown(native.constData(), ::geteuid(), *group) == 0)
                 ::chmod(native.constData(), 0775);
             else
                 ::chmod(native.constData(), 0777);
             return tempRoot() + "/shared";
         }},
    };
    return ways;
}

} // namespace tmtest
