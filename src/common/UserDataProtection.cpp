#include "common/UserDataProtection.h"

#include "common/Aes256.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tally {

namespace {

const QString kSource = QStringLiteral("UserDataProtection");

[[noreturn]] void failOnKeyFile(const QString& what) {
    throw TmError(ErrorNumber::PathFileAccess,
                  QStringLiteral("Data-protection key file %1: %2")
                      .arg(UserDataProtection::keyFilePath(), what),
                  kSource);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The key, or nullopt when there is no key file. A key file of the wrong size is damaged:
// an error, never silently replaced, since values protected under it would be lost for good.
std::optional<QByteArray> readKey() {
    QFile file(UserDataProtection::keyFilePath());
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        failOnKeyFile(file.errorString());
    const QByteArray key = file.readAll();
    if (key.size() != aes256::kKeySize)
        failOnKeyFile(
            QStringLiteral("damaged (%1 bytes); remove it to make a new key").arg(key.size()));
    return key;
}

// Writes a new key beside the final name and links it into place, so that a concurrent
// instance never reads a half-written key; when another instance was first, its key wins.
QByteArray createKey() {
    SettingsStore::privateFolder();
    const QByteArray key = aes256::randomBytes(aes256::kKeySize);
    const QByteArray finalName = QFile::encodeName(UserDataProtection::keyFilePath());
    const QByteArray temporary = finalName + ".new." + QByteArray::number(::getpid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        failOnKeyFile(systemError());
    const bool written = ::write(fd, key.constData(), static_cast<size_t>(key.size())) ==
                             static_cast<ssize_t>(key.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        const QString reason = systemError();
        ::unlink(temporary.constData());
        failOnKeyFile(reason);
    }
    const bool linked = ::link(temporary.constData(), finalName.constData()) == 0;
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked)
        return key;
    if (linkError == EEXIST) {
        if (auto existing = readKey())
            return *existing;
    }
    errno = linkError;
    failOnKeyFile(systemError());
}

} // namespace

QString UserDataProtection::keyFilePath() {
    return JoinPath(UserConfigFolder(), QStringLiteral("DataProtection.key"));
}

QByteArray UserDataProtection::protect(const QByteArray& plain) {
    const auto key = readKey();
    return aes256::gcmSeal(key ? *key : createKey(), plain);
}

std::optional<QByteArray> UserDataProtection::unprotect(const QByteArray& sealed) {
    const auto key = readKey();
    if (!key)
        return std::nullopt;
    return aes256::gcmOpen(*key, sealed);
}

} // namespace tally
