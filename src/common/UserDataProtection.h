#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tally {

// Protects bytes for the current user, in place of the operating system's per-user data
// protection: AES-256-GCM under a random key kept in a key file that only the user can read
// (mode 0600, in the settings folder, itself the user's alone). The key is made on first use.
class UserDataProtection {
public:
    // Raises TmError when the key file cannot be made or read.
    static QByteArray protect(const QByteArray& plain);
    // nullopt when the bytes were not protected with this user's key or were damaged; raises
    // TmError when the key file exists but cannot be read.
    static std::optional<QByteArray> unprotect(const QByteArray& sealed);

    static QString keyFilePath();
};

} // namespace tally
