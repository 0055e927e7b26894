/*
 * Turns names and setting values into stored texts and back. EncryptText enciphers a name with
 * ValueCipher under a fresh key text and stores that key text, substituted, in front of the cipher
 * text; DecryptText cuts the parts at fixed positions and gives them to decipher. Setting values
 * go through UserDataProtection instead, and DecryptSettingValue falls back to decipher for texts
 * without the marker. Unreadable input does not raise an error: a name comes back as stored, a
 * setting as empty, and ProgramStatus remembers what was already logged.
 */
#include "common/ValueCrypto.h"

#include "common/Aes256.h"
#include "common/Log.h"
#include "common/ProgramState.h"
#include "common/UserDataProtection.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <QHash>
#include <QStringDecoder>
#include <unordered_set>

namespace tally {

namespace {

const QString kNamePrefix = QStringLiteral("mcenc:");
// Begins with a character that no key text of the earlier form can begin with.
const QString kProtectedMarker = QStringLiteral("*DP1:");
// Writing and reading both cut at this length, so changing it makes the values already stored
// unreadable.
constexpr int kKeyTextLength = 30;
constexpr int kNameLength = 18;

const QString kKeyAlphabet =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// Thirteen letter pairs; each letter of a pair stands for the other.
constexpr const char* kLetterPairs = "AQBWCEDRFTGYHUIOJPKSLZMXNV";

// Looks the letter up in upper case and gives its partner the original case: "a" becomes "q", "Q"
// becomes "A", and "7" or an accented letter stays.
QChar substitute(QChar c) {
    const bool lower = c >= QLatin1Char('a') && c <= QLatin1Char('z');
    const QChar upper = lower ? c.toUpper() : c;
    if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
        return c;
    // Steps over whole pairs; the end test works because the string has an even length, so i lands
    // exactly on its terminator.
    for (int i = 0; kLetterPairs[i] != '\0'; i += 2) {
        QChar partner;
        if (upper == QLatin1Char(kLetterPairs[i]))
            partner = QLatin1Char(kLetterPairs[i + 1]);
        else if (upper == QLatin1Char(kLetterPairs[i + 1]))
            partner = QLatin1Char(kLetterPairs[i]);
        else
            continue;
        return lower ? partner.toLower() : partner;
    }
    return c;
}

std::optional<QString> decipher(const QString& storedKeyText, const QString& cipherText) {
    // A text cut short inside the key part is refused here, before a key is derived from half a
    // key text.
    if (storedKeyText.size() != kKeyTextLength)
        return std::nullopt;
    // The substitution is its own inverse, so applying it to the stored form gives back the key
    // text used for enciphering.
    const auto plain = ValueCipher(SubstituteKeyText(storedKeyText)).decrypt(cipherText);
    if (!plain)
        return std::nullopt;
    // Takes off the spaces EncryptText padded with; spaces that ended the name itself go with
    // them.
    return TrimSpaces(*plain);
}

// The unreadable values already reported in this run, by a hash of the procedure and the
// stored text: a damaged value read again and again (every refresh of a list of names)
// writes its error-log line once, not once a read. Hashes keep the memory small and hold
// nothing of the value.
bool firstReportOf(const QString& where, const QString& stored) {
    // insert reports true only for a hash not seen before, so testing and remembering are one
    // step. The line break keeps the procedure name apart from the text.
    return ProgramStatus.ReportedUnreadableValues.insert(qHash(where + QLatin1Char('\n') + stored))
        .second;
}

void logUnreadable(const QString& where, const QString& stored, const QString& what) {
    if (firstReportOf(where, stored))
        WriteErrorLog(ErrorLogText(where, ErrorNumber::InvalidArgument, what));
}

} // namespace

ValueCipher::ValueCipher(const QString& keyText) : m_key(aes256::sha256(keyText.toUtf8())) {}

QString ValueCipher::secretKeyHex(const QString& keyText) {
    return QString::fromLatin1(aes256::sha256(keyText.toUtf8()).toHex());
}

QString ValueCipher::encrypt(const QString& text) const {
    const QByteArray iv(aes256::kBlockSize, '\0');
    return QString::fromLatin1(aes256::cbcEncrypt(m_key, iv, text.toUtf8()).toBase64());
}

std::optional<QString> ValueCipher::decrypt(const QString& base64) const {
    // Strict decoding, because the default skips foreign characters and would let a damaged text
    // through. An empty text decodes without an error and therefore needs its own test.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || base64.isEmpty())
        return std::nullopt;
    // Must equal the block encrypt uses; with another one the first 16 bytes would come out wrong.
    const QByteArray iv(aes256::kBlockSize, '\0');
    const auto plain = aes256::cbcDecrypt(m_key, iv, *decoded);
    if (!plain)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stored as a QString because decode returns a lazy object: the conversion has to run before
    // hasError can tell anything. Stateless makes a sequence broken off at the end count as an
    // error.
    QString text = utf8.decode(*plain);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

void InitCrypto() {
    ProgramStatus.CryptoReady = true;
}

void ResetCrypto() {
    ProgramStatus.CryptoReady = false;
}

QString DecryptText(const QString& stored) {
    if (!stored.startsWith(kNamePrefix, Qt::CaseSensitive))
        return stored;
    if (!ProgramStatus.CryptoReady)
        InitCrypto();
    // The prefix takes 6 characters, so the key text is at 6 to 35 and the cipher text starts at
    // 36, counted from 0.
    const auto plain = decipher(stored.mid(kNamePrefix.size(), kKeyTextLength),
                                stored.mid(kNamePrefix.size() + kKeyTextLength));
    if (plain)
        return *plain;
    logUnreadable(QStringLiteral("DecryptText"), stored,
                  QStringLiteral("Enciphered name is damaged; it is kept as stored"));
    return stored;
}

QString EncryptText(const QString& name) {
    if (!ProgramStatus.CryptoReady)
        InitCrypto();
    const QString keyText = RandomKeyText(kKeyTextLength);
    // Cut to the name length, never between the two halves of a character.
    QString cut = name.left(kNameLength);
    // A high surrogate at the end means its other half fell outside the cut; the padding then
    // fills the freed place.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    const QString padded = cut.leftJustified(kNameLength, QLatin1Char(' '));
    // The cipher gets the key text itself, and only the stored copy is substituted. An ASCII name
    // gives 18 bytes, padded to 32, or 44 base64 characters, so the stored text is 6 + 30 + 44 =
    // 80 long.
    return kNamePrefix + SubstituteKeyText(keyText) + ValueCipher(keyText).encrypt(padded);
}

QString EncryptSettingValue(const QString& value) {
    InitCrypto();
    // Leaves the flag down, so the next EncryptText or DecryptText calls InitCrypto again.
    ProgramStatus.CryptoReady = false;
    return kProtectedMarker +
           QString::fromLatin1(UserDataProtection::protect(value.toUtf8()).toBase64());
}

QString DecryptSettingValue(const QString& stored) {
    InitCrypto();
    ProgramStatus.CryptoReady = false;
    const QString where = QStringLiteral("DecryptSettingValue");
    if (stored.startsWith(kProtectedMarker)) {
        const auto sealed =
            QByteArray::fromBase64Encoding(stored.mid(kProtectedMarker.size()).toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        try {
            // Bad base64 and bytes that this user's key does not open both give nullopt and share
            // the log line below; only a key file that cannot be read arrives as TmError.
            const auto plain = sealed ? UserDataProtection::unprotect(*sealed) : std::nullopt;
            if (plain)
                return QString::fromUtf8(*plain);
        } catch (const TmError& error) {
            if (firstReportOf(where, stored))
                WriteErrorLog(ErrorLogText(where, error));
            return {};
        }
        logUnreadable(where, stored,
                      QStringLiteral("Protected value cannot be read by this user; "
                                     "it reads as empty"));
        return {};
    }
    // The earlier form has no prefix, so the key text starts at 0. An empty stored text comes here
    // too, fails the length test and is logged.
    const auto plain = decipher(stored.left(kKeyTextLength), stored.mid(kKeyTextLength));
    if (plain)
        return *plain;
    logUnreadable(where, stored, QStringLiteral("Enciphered value is damaged; it reads as empty"));
    return {};
}

QString RandomKeyText(int count) {
    // Only bytes below 248 (4 x 62) are used, so that every character is equally likely.
    constexpr unsigned char kUsable = 248;
    QString text;
    text.reserve(count);
    while (text.size() < count) {
        // Each round draws count bytes and drops the unusable ones, so another round may be
        // needed; the size test discards what is left over once the text is full. Byte 61 gives
        // "9" and byte 62 starts again at "A".
        for (const char byte : aes256::randomBytes(count)) {
            const auto value = static_cast<unsigned char>(byte);
            if (value < kUsable && text.size() < count)
                text.append(kKeyAlphabet.at(value % kKeyAlphabet.size()));
        }
    }
    return text;
}

QString SubstituteKeyText(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        c = substitute(c);
    return result;
}

} // namespace tally
