#include "support/SessionLocks.h"

#include "platform/FileDialogs.h"
#include "platform/PromptService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tmtest {

namespace {

// The engine's lock bytes: the read lock of a database file is a shared lock on the 510 bytes
// after the pending and reserved bytes at 1 GiB; a connection of the index file (-shm) holds a
// shared lock on its byte 128 while it is open.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kIndexOpenByte = 128;

// In a child process: whether `holder` holds a read lock on the bytes. Only calls that are safe
// after a fork in a process with threads.
bool heldByParent(const QByteArray& path, off_t start, off_t length) {
    const pid_t holder = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            ::_exit(2);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        if (::fcntl(fd, F_GETLK, &lock) != 0)
            ::_exit(2);
        ::_exit(lock.l_type == F_RDLCK && lock.l_pid == holder ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        throw std::runtime_error("the lock query of " + path.toStdString() + " failed");
    return WEXITSTATUS(status) == 0;
}

} // namespace

bool HoldsDatabaseLocks(const QString& path) {
    return heldByParent(QFile::encodeName(path), kSharedFirst, kSharedSize) &&
           heldByParent(QFile::encodeName(path + QStringLiteral("-shm")), kIndexOpenByte, 1);
}

bool FileStatus::operator==(const FileStatus& other) const {
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return exists == other.exists && status.st_dev == other.status.st_dev &&
           status.st_ino == other.status.st_ino && status.st_size == other.status.st_size &&
           status.st_mode == other.status.st_mode && status.st_nlink == other.status.st_nlink &&
           same(status.st_mtim, other.status.st_mtim) && same(status.st_ctim, other.status.st_ctim);
}

FileStatus StatusOf(const QString& path) {
    FileStatus file;
    file.exists = ::lstat(QFile::encodeName(path).constData(), &file.status) == 0;
    return file;
}

void WaitUntilListed(QFileSystemModel& model, const QString& folder) {
    QEventLoop loop;
    bool listed = false;
    const QMetaObject::Connection connection = QObject::connect(
        &model, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& path) {
            if (QFileInfo(path) == QFileInfo(folder)) {
                listed = true;
                loop.quit();
            }
        });
    // A list that never comes is a failure, not a hang.
    QTimer::singleShot(30000, &loop, [&loop] { loop.quit(); });
    loop.exec();
    QObject::disconnect(connection);
    if (!listed)
        throw std::runtime_error("the file list never listed " + folder.toStdString());
    // Whatever the list's thread sent before it said so has arrived now.
    QCoreApplication::processEvents();
}

void ShowFileDialogUntilListed(const tally::FileRequest& request, bool save,
                               const std::function<void(QFileDialog&)>& whileOpen) {
    const std::unique_ptr<QFileDialog> dialog = tally::MakeFileDialog(nullptr, request, {}, save);
    auto* model = dialog->findChild<QFileSystemModel*>();
    if (!model)
        throw std::runtime_error("the file dialog has no file list");
    const QString folder = dialog->directory().absolutePath();
    dialog->show();
    WaitUntilListed(*model, folder);
    whileOpen(*dialog);
    dialog->reject();
}

} // namespace tmtest
