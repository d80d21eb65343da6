/*
 * Implements the shared password cipher on OpenSSL's EVP interface: a 16-byte key from the key
 * text and one AES-128-ECB helper with PKCS#7 padding, used in both directions. Encryption takes
 * the UTF-8 bytes of the plain text and returns lower-case hex, passing through Base64 on the way.
 * Decryption parses hex pairs, requires whole blocks and valid padding, and reads the result as
 * UTF-8. aseDecrypt2 only supplies the configured storage key to decryptWithKey.
 */
#include "EencryptUtil2.h"

#include "config/Configuration.h"

#include <memory>
#include <openssl/evp.h>
#include <optional>

namespace {

constexpr int BlockSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    // The deleter frees the context on every return path, including the early nullopt.
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::bad_alloc();
    return ctx;
}

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Pairs of hex digits from the start; a last unpaired character is ignored.
QByteArray hexPairs(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // The condition i + 1 < size stops before a lone trailing digit, so "abc" gives the single
    // byte 0xab.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexValue(text.at(i));
        const int low = hexValue(text.at(i + 1));
        if (high < 0 || low < 0)
            throw DecryptError("cipher text holds a character that is no hexadecimal digit");
        // For example, "4f" gives 4*16+15 = 79.
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &a) {
    return reinterpret_cast<const unsigned char *>(a.constData());
}

enum class Direction { Decrypt = 0, Encrypt = 1 };

// AES-128-ECB with PKCS#7 padding over `input`; none when OpenSSL refuses it (for decryption:
// a last block without valid padding).
std::optional<QByteArray> aes128Ecb(Direction direction, const QByteArray &key,
                                    const QByteArray &input) {
    // Padding can add a whole block, so 16 input bytes encrypt to 32; the buffer is one block
    // larger than the input.
    QByteArray out(input.size() + BlockSize, '\0');
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    CipherContext ctx = newContext();
    int written = 0;
    int finalWritten = 0;
    // Direction's values are the enc argument OpenSSL expects, 1 to encrypt and 0 to decrypt; ECB
    // takes no IV.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, bytesOf(key), nullptr,
                          static_cast<int>(direction)) != 1 ||
        EVP_CipherUpdate(ctx.get(), outBytes, &written, bytesOf(input),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &finalWritten) != 1)
        return std::nullopt;
    // Keeps only what Update and Final wrote; for example, 5 input bytes encrypt to 16.
    out.truncate(written + finalWritten);
    return out;
}

} // namespace

QByteArray EncryptUtil2::_getKeyData(const QString &keyText) {
    // Characters past the 16th are ignored, and a short key text leaves the rest zero: "abc" gives
    // 61 62 63 followed by 13 zero bytes.
    QByteArray key(BlockSize, '\0');
    for (qsizetype i = 0; i < BlockSize && i < keyText.size(); ++i)
        key[i] = static_cast<char>(keyText.at(i).unicode() & 0xFF);
    return key;
}

QString EncryptUtil2::base64ToHex(const QString &base64Text) {
    QString joined = base64Text;
    // Drops the line breaks that wrapped Base64 may contain before decoding.
    joined.remove(u'\r');
    joined.remove(u'\n');
    return QString::fromLatin1(QByteArray::fromBase64(joined.toLatin1()).toHex());
}

QString EncryptUtil2::aseEncrypt2(const QString &plainText, const QString &keyText) {
    const std::optional<QByteArray> cipher =
        aes128Ecb(Direction::Encrypt, _getKeyData(keyText), plainText.toUtf8());
    if (!cipher)
        throw std::runtime_error("AES encryption failed");
    // Base64 encoding and then decoding restores the same bytes, so the result is the hex of the
    // cipher bytes.
    return base64ToHex(QString::fromLatin1(cipher->toBase64()));
}

QString EncryptUtil2::decryptWithKey(const QString &cipherText, const QString &keyText) {
    const QByteArray cipher = hexPairs(cipherText);
    // Also rejects an empty text, because zero blocks cannot carry padding.
    if (cipher.isEmpty() || cipher.size() % BlockSize != 0)
        throw DecryptError("cipher text is not a whole number of 16-byte blocks");
    const std::optional<QByteArray> plain =
        aes128Ecb(Direction::Decrypt, _getKeyData(keyText), cipher);
    if (!plain)
        throw DecryptError("cipher text has no valid PKCS#7 padding");
    // Bytes that are not valid UTF-8 are replaced, not rejected.
    return QString::fromUtf8(*plain);
}

QString EncryptUtil2::aseDecrypt2(const QString &cipherText) {
    return decryptWithKey(cipherText, Configuration::current().storageKey);
}
