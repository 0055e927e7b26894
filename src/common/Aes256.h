#pragma once

#include <QByteArray>
#include <optional>

namespace tally::aes256 {

// AES-256 through OpenSSL. Keys are 32 bytes; a wrong key or IV length, or a failure of the
// library, raises TmError. Decryption answers nullopt for data that does not decipher
// (wrong length, bad padding, failed authentication).

constexpr int kKeySize = 32;
constexpr int kBlockSize = 16;

// CBC mode; with `padding`, PKCS#7 padding is added and checked.
QByteArray cbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain,
                      bool padding = true);
std::optional<QByteArray> cbcDecrypt(const QByteArray& key, const QByteArray& iv,
                                     const QByteArray& cipher, bool padding = true);

// GCM mode with a fresh random 12-byte nonce: the result is nonce, cipher text and the
// 16-byte tag, one after the other.
QByteArray gcmSeal(const QByteArray& key, const QByteArray& plain);
std::optional<QByteArray> gcmOpen(const QByteArray& key, const QByteArray& sealed);

// Bytes from the operating system's cryptographic random source.
QByteArray randomBytes(int count);

QByteArray sha256(const QByteArray& data);

} // namespace tally::aes256
