#include "platform/db/JudgingCopies.h"

#include "platform/LeftBehind.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tally::db::detail {

namespace {

const QString kFolderPrefix = QStringLiteral("tallymaker-judged-");

// The files a judging writes in its folder: the copy, its journal, and the files the engine may
// make beside it while it rolls the journal back.
bool isCopyFile(const QByteArray& name) {
    static const QByteArray copy = "judged.tsd";
    return name == copy || name == copy + "-journal" || name == copy + "-wal" ||
           name == copy + "-shm";
}

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder `name` in the folder open as `parent`, opened without following a link.
Folder openFolder(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {nullptr, ::closedir};
    Folder folder(::fdopendir(fd), ::closedir);
    if (!folder)
        ::close(fd);
    return folder;
}

// Removes the copy folder `name` of `parent` when it is what a judging made; otherwise leaves
// it, and everything in it, untouched.
void removeCopyFolder(int parent, const char* name) {
    const Folder folder = openFolder(parent, name);
    if (!folder)
        return; // gone, a link, or no folder
    const int fd = ::dirfd(folder.get());
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid())
        return;
    std::vector<QByteArray> files;
    while (const dirent* entry = ::readdir(folder.get())) {
        const QByteArray file(entry->d_name);
        if (file == "." || file == "..")
            continue;
        struct stat fileStatus {};
        if (!isCopyFile(file) ||
            ::fstatat(fd, entry->d_name, &fileStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(fileStatus.st_mode) || fileStatus.st_uid != ::geteuid())
            return;
        files.push_back(file);
    }
    for (const QByteArray& file : files)
        ::unlinkat(fd, file.constData(), 0);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

JudgingCopyFolder::JudgingCopyFolder() {
    const RuntimeFolder runtime = RuntimeLockFolder();
    if (!runtime.usable()) {
        m_problem = QStringLiteral("no private folder for its copy: ") + runtime.problem;
        return;
    }
    m_folder = std::make_unique<QTemporaryDir>(
        JoinPath(runtime.path, NameOfThisProcess(kFolderPrefix)));
    if (!m_folder->isValid())
        m_problem = QStringLiteral("no folder for its copy in %1 (%2)")
                        .arg(runtime.path, m_folder->errorString());
}

JudgingCopyFolder::~JudgingCopyFolder() = default;

bool JudgingCopyFolder::isValid() const {
    return m_problem.isEmpty();
}

QString JudgingCopyFolder::errorString() const {
    return m_problem;
}

QString JudgingCopyFolder::filePath(const QString& name) const {
    return m_folder ? m_folder->filePath(name) : QString();
}

void RemoveStaleJudgingCopies() {
    const RuntimeFolder runtime = RuntimeLockFolder();
    if (!runtime.usable())
        return;
    const Folder folder = openFolder(AT_FDCWD, QFile::encodeName(runtime.path).constData());
    if (!folder)
        return;
    // Listed first, removed after: removing while the listing runs may skip names.
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(folder.get())) {
        const pid_t maker = MakerOfName(QFile::decodeName(entry->d_name), kFolderPrefix);
        if (maker != 0 && HasProcessEnded(maker))
            stale.emplace_back(entry->d_name);
    }
    for (const QByteArray& name : stale)
        removeCopyFolder(::dirfd(folder.get()), name.constData());
}

} // namespace tally::db::detail
