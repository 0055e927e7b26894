#pragma once

#include <QString>
#include <optional>

namespace tally {

// Enciphered player names and the protected app-server password.
//
// A name is stored as "mcenc:", a 30-character key text after SubstituteKeyText, and the
// base64 cipher text of the name padded (or cut) to 18 characters. Each value carries its own
// random key, so any computer sharing the session database reads it without another key.
// The password is stored protected for the current user (UserDataProtection); the earlier
// form (stored key text and cipher text without prefix) is still read.

// Sets the cipher up (ProgramStatus.CryptoReady).
void InitCrypto();
// Marks the cipher as not set up, so that its next use sets it up again (the close of the
// session database does).
void ResetCrypto();

// The plain name of an enciphered name, any other value unchanged. A damaged enciphered value
// is returned unchanged too, with one error-log line the first time it is read in a run.
QString DecryptText(const QString& stored);
// The enciphered form of a name (its first 18 characters).
QString EncryptText(const QString& name);

// The protected form of a setting value. Raises TmError when the user's key cannot be made.
QString EncryptSettingValue(const QString& value);
// The plain value of a protected value or of one of the earlier form; a value that cannot be
// read gives the empty text and, the first time it is read in a run, one error-log line
// (which never shows the value).
QString DecryptSettingValue(const QString& stored);

// `count` characters drawn from "A".."Z", "a".."z", "0".."9" by the cryptographic random source.
QString RandomKeyText(int count);
// The program's letter substitution for stored key texts: letters swap in fixed pairs, every
// other character stays; applied twice it gives the text back.
QString SubstituteKeyText(const QString& text);

// The cipher behind enciphered values: AES-256-CBC, the secret key the SHA-256 hash of the
// key text's UTF-8 bytes, a zero initialisation vector (every value has its own key), PKCS#7
// padding, texts enciphered as UTF-8, cipher texts in base64.
class ValueCipher {
public:
    explicit ValueCipher(const QString& keyText);

    // The secret key of a key text, as 64 hex digits.
    static QString secretKeyHex(const QString& keyText);

    QString encrypt(const QString& text) const;
    // nullopt when the text is not a cipher text of this key (bad base64, length, padding or
    // character encoding).
    std::optional<QString> decrypt(const QString& base64) const;

private:
    QByteArray m_key;
};

} // namespace tally
