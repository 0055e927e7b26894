/*
 * Encrypts and decrypts byte arrays with AES-256 through OpenSSL, in CBC and GCM mode, and
 * supplies random bytes and SHA-256 digests. Both modes prepare a context of their own and hand it
 * to one shared routine for the update and final steps. That routine answers nullopt when the
 * final step refuses: the encrypting functions turn this into a raised error, the decrypting ones
 * pass it on as a verdict on the data.
 */
#include "common/Aes256.h"

#include "platform/Error.h"

#include <QCryptographicHash>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tally::aes256 {

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void fail(const char* what) {
    throw TmError(ErrorNumber::InvalidArgument,
                  QStringLiteral("Encryption failed: %1").arg(QLatin1String(what)),
                  QStringLiteral("aes256"));
}

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        fail("no cipher context");
    return context;
}

void checkKey(const QByteArray& key) {
    if (key.size() != kKeySize)
        fail("the key is not 32 bytes");
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

// Runs the update and final steps of an initialised context over the input; nullopt when
// the final step refuses (bad padding or tag).
std::optional<QByteArray> run(EVP_CIPHER_CTX* context, const QByteArray& input) {
    // One block of room beyond the input, because CBC padding lengthens the data: 20 bytes become
    // 32, and 16 bytes also become 32.
    QByteArray output(input.size() + kBlockSize, '\0');
    int written = 0;
    if (EVP_CipherUpdate(context, bytes(output), &written, bytes(input),
                         static_cast<int>(input.size())) != 1)
        fail("cipher update");
    int last = 0;
    // GCM compares the tag only here, after the update has already written plain text; returning
    // nullopt discards that unauthenticated output.
    if (EVP_CipherFinal_ex(context, bytes(output) + written, &last) != 1)
        return std::nullopt;
    // Cuts the spare room off: 20 padded bytes give 16 from the update and 16 from the final step,
    // so 32 of the 36 are kept.
    output.truncate(written + last);
    return output;
}

std::optional<QByteArray> cbc(const QByteArray& key, const QByteArray& iv, const QByteArray& input,
                              bool padding, int encrypt) {
    checkKey(key);
    if (iv.size() != kBlockSize)
        fail("the initialisation vector is not 16 bytes");
    CipherContext context = newContext();
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv),
                          encrypt) != 1)
        fail("cipher set-up");
    // With padding off, the final step refuses an input that leaves a partial block.
    EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0);
    return run(context.get(), input);
}

} // namespace

QByteArray cbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& plain,
                      bool padding) {
    auto cipher = cbc(key, iv, plain, padding, 1);
    if (!cipher)
        fail("the data is not a whole number of blocks");
    return *cipher;
}

std::optional<QByteArray> cbcDecrypt(const QByteArray& key, const QByteArray& iv,
                                     const QByteArray& cipher, bool padding) {
    // Checked before the key, so data of a wrong length answers nullopt even with a wrong key.
    // Empty data is refused in both padding modes.
    if (cipher.isEmpty() || cipher.size() % kBlockSize != 0)
        return std::nullopt;
    return cbc(key, iv, cipher, padding, 0);
}

QByteArray gcmSeal(const QByteArray& key, const QByteArray& plain) {
    checkKey(key);
    // A nonce must not repeat under one key, or GCM loses both secrecy and authentication.
    const QByteArray nonce = randomBytes(kNonceSize);
    CipherContext context = newContext();
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) !=
        1)
        fail("cipher set-up");
    const auto cipher = run(context.get(), plain);
    if (!cipher)
        fail("sealing");
    QByteArray tag(kTagSize, '\0');
    // The tag exists only once the final step in run has been done.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        fail("reading the tag");
    return nonce + *cipher + tag;
}

std::optional<QByteArray> gcmOpen(const QByteArray& key, const QByteArray& sealed) {
    checkKey(key);
    // Sealing empty data gives exactly 28 bytes, the shortest input accepted.
    if (sealed.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);
    CipherContext context = newContext();
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) !=
        1)
        fail("cipher set-up");
    // The expected tag has to be in place before run reaches the final step, which checks it.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
        fail("setting the tag");
    return run(context.get(), cipher);
}

QByteArray randomBytes(int count) {
    QByteArray data(count, '\0');
    if (count > 0 && RAND_bytes(bytes(data), count) != 1)
        fail("no random bytes");
    return data;
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

} // namespace tally::aes256
