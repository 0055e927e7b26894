#include "common/UserDataProtection.h"

#include "common/Aes256.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

#include <cerrno>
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

// The key, or nullopt when there is no key file. A key file of the wrong size is damaged:
// an error, never silently replaced, since values protected under it would be lost for good.
std::optional<QByteArray> readKey() {
    // The program names its key file: a link in its place is not followed.
    QByteArray key;
    if (const auto failure = TryReadFile(UserDataProtection::keyFilePath(), key, Links::Refuse)) {
        if (failure->systemError == ENOENT)
            return std::nullopt;
        failOnKeyFile(failure->reason());
    }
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
    const QString finalName = UserDataProtection::keyFilePath();
    const QString temporary = finalName + QStringLiteral(".new.") + QString::number(::getpid());
    if (const auto failure = WriteNewPrivateFile(temporary, key)) {
        RemoveFile(temporary);
        failOnKeyFile(failure->reason());
    }
    const auto linkFailure = LinkFile(temporary, finalName);
    RemoveFile(temporary);
    if (!linkFailure)
        return key;
    if (linkFailure->systemError == EEXIST) {
        if (auto existing = readKey())
            return *existing;
    }
    failOnKeyFile(linkFailure->reason());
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
