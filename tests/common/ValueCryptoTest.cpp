/*
 * Exercises two stored forms of enciphered text and the AES routines beneath them. A name becomes
 * "mcenc:", a substituted key text and Base64 cipher text, so it can be read wherever it is
 * carried, while a setting value also needs the user's key file. An unreadable name comes back as
 * stored and an unreadable setting comes back empty, each with one log line per distinct value and
 * run. The log counts are running totals within a test, so the order of reads and the distinctness
 * of the values matter.
 */
#include "common/ValueCrypto.h"
#include "common/Aes256.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/UserDataProtection.h"
#include "platform/Error.h"
#include "platform/ProcessState.h"
#include "support/TestHarness.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace tally;

namespace {

const QString kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

QString errorLog() {
    return tmtest::readTextFile(GetLogFileLocation() + "/ErrLog.log");
}

// Counts line ends, not entries: a message broken over two lines would count twice, and a last
// line without CR LF would not count.
int errorLogLines() {
    return static_cast<int>(errorLog().count("\r\n"));
}

// An enciphered name built from a known key text, as another computer would store it.
QString enciphered(const QString& keyText, const QString& paddedName) {
    // The substituted key text is what gets stored, but the cipher takes the original one. The
    // caller must pad the name to 18 characters, since nothing is padded here.
    return "mcenc:" + SubstituteKeyText(keyText) + ValueCipher(keyText).encrypt(paddedName);
}

// Every test starts with no unreadable value reported yet: the harness resets the process.
using ValueCrypto = ::testing::Test;

} // namespace

// NIST SP 800-38A, F.2.5 and F.2.6: CBC-AES256.
TEST(Aes256, CbcKnownAnswer) {
    const QByteArray key =
        QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain =
        QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const QByteArray cipher =
        QByteArray::fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                            "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    // The published vectors are four whole blocks without padding, hence the false: with padding
    // the result would gain a fifth block and differ from the expected 64 bytes.
    EXPECT_EQ(aes256::cbcEncrypt(key, iv, plain, false).toHex(), cipher.toHex());
    EXPECT_EQ(aes256::cbcDecrypt(key, iv, cipher, false)->toHex(), plain.toHex());
    // A 16-byte key is a valid AES key, but it must be refused here rather than silently select
    // AES-128.
    EXPECT_THROW(aes256::cbcEncrypt(key.left(16), iv, plain), TmError);
}

TEST(Aes256, GcmRefusesAnythingTamperedWith) {
    const QByteArray key = aes256::randomBytes(aes256::kKeySize);
    const QByteArray sealed = aes256::gcmSeal(key, "pass");
    EXPECT_EQ(aes256::gcmOpen(key, sealed), QByteArray("pass"));
    EXPECT_NE(aes256::gcmSeal(key, "pass"), sealed) << "a fresh nonce every time";
    // One bit is flipped at the start, at offset 13 and in the last byte. The length stays the
    // same, so the refusal has to come from authentication and not from a size check.
    for (qsizetype at : {qsizetype(0), qsizetype(13), sealed.size() - 1}) {
        QByteArray damaged = sealed;
        damaged[at] = static_cast<char>(damaged[at] ^ 1);
        EXPECT_FALSE(aes256::gcmOpen(key, damaged).has_value()) << at;
    }
    EXPECT_FALSE(aes256::gcmOpen(aes256::randomBytes(32), sealed).has_value());
    EXPECT_FALSE(aes256::gcmOpen(key, sealed.left(20)).has_value());
}

TEST_F(ValueCrypto, NamesRoundTripAsTheirFirstEighteenCharacters) {
    // The cut counts UTF-16 units, not bytes, so the accented name survives whole. In the last
    // case the pair takes units 18 and 19, and a plain cut at 18 would leave half of it. Outer
    // spaces are lost in either direction because spaces also serve as the padding.
    const struct {
        QString name, expected;
    } cases[] = {
        {"Smith", "Smith"},
        {"Abcdefghijklmnopqrstuvwxy", "Abcdefghijklmnopqr"},
        {"  van Dijk ", "van Dijk"},
        {QString::fromUtf8("Müller-Ørsted"), QString::fromUtf8("Müller-Ørsted")},
        {"", ""},
        // A character of two UTF-16 halves across the cut is dropped whole, never split.
        {QString(17, 'a') + QString::fromUtf8("\U0001F0A1b"), QString(17, 'a')},
    };
    for (const auto& c : cases) {
        const QString stored = EncryptText(c.name);
        // This holds for the empty name too: it is enciphered like any other and not stored as an
        // empty string.
        EXPECT_TRUE(stored.startsWith("mcenc:")) << stored.toStdString();
        EXPECT_EQ(DecryptText(stored), c.expected) << c.name.toStdString();
    }
    const QString first = EncryptText("Jansen");
    const QString second = EncryptText("Jansen");
    EXPECT_NE(first, second) << "every value has its own key";
    EXPECT_EQ(DecryptText(first), "Jansen");
    EXPECT_EQ(DecryptText(second), "Jansen");
    EXPECT_EQ(errorLog(), "");
}

TEST_F(ValueCrypto, StoredFormOfAName) {
    const QString stored = EncryptText("Smith");
    // The prefix takes positions 0 to 5, the key text the 30 positions from 6 to 35, and the
    // cipher text starts at 36.
    const QString storedKey = stored.mid(6, 30);
    const QString cipherText = stored.mid(36);
    for (const QChar c : storedKey)
        EXPECT_TRUE(kAlphabet.contains(c)) << stored.toStdString();
    // The 18 bytes are padded to 32, and Base64 turns 32 bytes into 11 groups of 4 characters, so
    // 44. The whole value is then 80 characters long.
    EXPECT_EQ(cipherText.size(), 44) << "18 padded characters fill two blocks";
    EXPECT_EQ(stored.size(), 36 + cipherText.size());

    // Deciphered by hand: the secret key is the SHA-256 of the key text, the IV zero.
    const QByteArray key = aes256::sha256(SubstituteKeyText(storedKey).toUtf8());
    // Substituting the stored key text a second time gives back the original, which is the text
    // that is hashed. The comparison also fixes the hex digits as lower case.
    EXPECT_EQ(ValueCipher::secretKeyHex(SubstituteKeyText(storedKey)),
              QString::fromLatin1(key.toHex()));
    // The padding argument is left at its default here, which strips the block padding, so exactly
    // the 18 characters of the name remain.
    const auto plain = aes256::cbcDecrypt(key, QByteArray(16, '\0'),
                                          QByteArray::fromBase64(cipherText.toLatin1()));
    ASSERT_TRUE(plain.has_value());
    // The 13 filling spaces are part of what was enciphered; it is DecryptText that removes them.
    EXPECT_EQ(*plain, QByteArray("Smith             "));

    // A value written elsewhere with a known key text reads back.
    EXPECT_EQ(DecryptText(enciphered("0123456789abcdefghijABCDEFGHIJ", "Pietersen         ")),
              "Pietersen");
}

TEST_F(ValueCrypto, EncryptTextNeverDependsOnEarlierSetUp) {
    ProgramStatus.CryptoReady = false;
    const QString stored = EncryptText("de Boer");
    EXPECT_TRUE(stored.startsWith("mcenc:"));
    EXPECT_TRUE(ProgramStatus.CryptoReady);
    // EncryptText has just set the flag, so it is cleared again to show that reading does not rely
    // on an earlier write either.
    ProgramStatus.CryptoReady = false;
    EXPECT_EQ(DecryptText(stored), "de Boer");
}

TEST_F(ValueCrypto, PlainValuesPassUnchanged) {
    // The prefix counts only in lower case, with its colon and at the very start. Anything else is
    // taken as a plain name and returned without a log line.
    for (const char* text : {"Smith", "", "MCENC:abc", "mcenc", " mcenc:x"})
        EXPECT_EQ(DecryptText(text), text);
    EXPECT_EQ(errorLog(), "");
}

TEST_F(ValueCrypto, DamagedNameIsKeptAsStoredWithOneLogLine) {
    const QString keyText = "0123456789abcdefghijABCDEFGHIJ";
    const QString good = enciphered(keyText, "Pietersen         ");
    // In order: no key text, one shorter than 30 characters, a cipher text that is not Base64, one
    // cut to 40 characters and so 30 bytes, which is no whole number of blocks, and a key text
    // with another first character, which hashes to a different key.
    const QString damaged[] = {
        "mcenc:",
        "mcenc:shortkey",
        good.left(36) + "!!!!",
        good.left(good.size() - 4),
        good.left(6) + SubstituteKeyText("1123456789abcdefghijABCDEFGHIJ") + good.mid(36),
    };
    int lines = 0;
    for (const QString& stored : damaged) {
        EXPECT_EQ(DecryptText(stored), stored);
        // The count must rise by exactly one per value. This works only because the five values
        // differ, as a repeated one would add nothing.
        EXPECT_EQ(errorLogLines(), ++lines) << stored.toStdString();
    }
    EXPECT_TRUE(errorLog().contains("DecryptText"));
}

TEST_F(ValueCrypto, UnreadableValueIsLoggedOncePerRunHoweverOftenItIsRead) {
    const QString damagedName = "mcenc:shortkey";
    const QString otherName = "mcenc:otherkey";
    const QString damagedPassword = "*DP1:???";
    // The three values are read in turn, so remembering only the last one reported would not be
    // enough to pass.
    for (int read = 0; read < 50; ++read) {
        EXPECT_EQ(DecryptText(damagedName), damagedName);
        EXPECT_EQ(DecryptText(otherName), otherName);
        EXPECT_EQ(DecryptSettingValue(damagedPassword), "");
    }
    EXPECT_EQ(errorLogLines(), 3) << "one line for each distinct value";

    // Without the user's key file every read fails the same way: still one line.
    const QString sealed = EncryptSettingValue("pass");
    // The value has to be sealed first, because sealing throws once the key file is damaged. That
    // the reads then fail shows the key is taken from the file again and not kept from the
    // sealing.
    tmtest::writeTextFile(UserDataProtection::keyFilePath(), "too short");
    for (int read = 0; read < 50; ++read)
        EXPECT_EQ(DecryptSettingValue(sealed), "");
    EXPECT_EQ(errorLogLines(), 4);

    ProcessState::resetAll(); // a new run reports it again
    DecryptText(damagedName);
    DecryptText(damagedName);
    // The log file outlives the reset, so the count goes on from 4, and the second read adds
    // nothing.
    EXPECT_EQ(errorLogLines(), 5);
}

TEST_F(ValueCrypto, KeyTextsAndTheirSubstitution) {
    const QString key = RandomKeyText(30);
    EXPECT_EQ(key.size(), 30);
    // With an even draw each of the 62 characters turns up about 100 times, so the chance of
    // missing one is negligible and the test does not fail at random.
    const QString many = RandomKeyText(6200);
    QSet<QChar> seen(many.begin(), many.end());
    EXPECT_EQ(seen.size(), 62) << "every letter and digit can be drawn, nothing else";
    for (const QChar c : seen)
        EXPECT_TRUE(kAlphabet.contains(c));

    const QString all = kAlphabet + " -_:";
    const QString substituted = SubstituteKeyText(all);
    // The substitution is its own inverse, which is why the same function serves for writing and
    // for reading a key text.
    EXPECT_EQ(SubstituteKeyText(substituted), all);
    EXPECT_EQ(QSet<QChar>(substituted.begin(), substituted.end()).size(), all.size())
        << "one to one";
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].isLetter()) {
            EXPECT_NE(substituted[i], all[i]) << "every letter is replaced";
            EXPECT_EQ(substituted[i].isUpper(), all[i].isUpper());
        } else {
            EXPECT_EQ(substituted[i], all[i]);
        }
    }
}

TEST_F(ValueCrypto, SettingValuesAreProtectedForTheUser) {
    const QString stored = EncryptSettingValue("s3cret pass");
    ASSERT_FALSE(stored.isEmpty());
    // The earlier form begins with a key text, so with a letter or digit. The first character
    // alone therefore tells the two forms apart.
    EXPECT_FALSE(stored[0].isLetterOrNumber()) << "cannot be taken for the earlier form";
    EXPECT_FALSE(stored.contains("s3cret"));
    EXPECT_NE(EncryptSettingValue("s3cret pass"), stored);
    EXPECT_EQ(DecryptSettingValue(stored), "s3cret pass");
    // Checked before the earlier form is read below, so it speaks for the present form alone: that
    // one works without the name cipher's set-up.
    EXPECT_FALSE(ProgramStatus.CryptoReady);

    // The earlier form: stored key text and cipher text, no prefix, no padding.
    const QString keyText = "KeyTextOfThirtyCharacters01234";
    EXPECT_EQ(DecryptSettingValue(SubstituteKeyText(keyText) +
                                  ValueCipher(keyText).encrypt("old password")),
              "old password");
    EXPECT_EQ(errorLog(), "");
}

TEST_F(ValueCrypto, UnreadablePasswordReadsEmptyWithOneLogLineAndNoSecret) {
    const QString stored = EncryptSettingValue("s3cret pass");
    QString tampered = stored;
    // The new character differs from the old one whatever was there; writing a fixed 'A' would now
    // and then leave the value intact.
    tampered[10] = tampered[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    // After the tampered and the cut value come a prefix with no usable content, a text too short
    // to hold a key text, and a full key text followed by only three bytes of cipher text.
    const QString unreadable[] = {tampered, stored.left(12), "*DP1:???", "short",
                                  "KeyTextOfThirtyCharacters01234AAAA"};
    int lines = 0;
    for (const QString& value : unreadable) {
        EXPECT_EQ(DecryptSettingValue(value), "") << value.toStdString();
        EXPECT_EQ(errorLogLines(), ++lines) << value.toStdString();
    }

    // Written under another account: this user's key is not the one it was sealed with.
    QFile::remove(UserDataProtection::keyFilePath());
    // The intact value has not been read before in this test, so its failure is new and adds a
    // line of its own.
    EXPECT_EQ(DecryptSettingValue(stored), "");
    EXPECT_EQ(errorLogLines(), ++lines);
    EXPECT_FALSE(errorLog().contains("s3cret"));
    // The sealed text must stay out of the log as well, not just the password. The first five
    // characters are skipped so that a logged prefix makes no difference.
    EXPECT_FALSE(errorLog().contains(stored.mid(5)));
}

TEST_F(ValueCrypto, DamagedKeyFileIsReportedNeverReplaced) {
    const QString stored = EncryptSettingValue("pass");
    tmtest::writeTextFile(UserDataProtection::keyFilePath(), "too short");
    // Writing throws where reading only logs and returns empty. A fresh key in place of the
    // damaged file would make every value sealed with the old one unreadable for good.
    EXPECT_THROW(EncryptSettingValue("new"), TmError);
    EXPECT_EQ(tmtest::readTextFile(UserDataProtection::keyFilePath()), "too short");
    EXPECT_EQ(DecryptSettingValue(stored), "");
    EXPECT_TRUE(errorLog().contains("DataProtection.key")) << errorLog().toStdString();
}
