#pragma once
// The password cipher shared with the sign-in server and the spool component:
// AES-128-ECB with PKCS#7 padding, cipher text as lower-case hexadecimal.

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A cipher text that cannot be decrypted: bad hex digits, not whole blocks, bad padding.
class DecryptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EncryptUtil2 {
public:
    EncryptUtil2() = delete;

    // Never fails, whatever the text or the key text.
    static QString aseEncrypt2(const QString &plainText, const QString &keyText);
    // Decrypts under the configured storage key; throws DecryptError.
    static QString aseDecrypt2(const QString &cipherText);

    // 16 key bytes: the low 8 bits of the key text's first 16 UTF-16 code units, zero-filled.
    static QByteArray _getKeyData(const QString &keyText);
    // Lower-case hex of the bytes a Base64 text encodes; line breaks in it are ignored.
    static QString base64ToHex(const QString &base64Text);

    // The decryption itself, under any key text; aseDecrypt2 passes the storage key.
    static QString decryptWithKey(const QString &cipherText, const QString &keyText);
};
