// The password cipher against answers computed with `openssl enc -aes-128-ecb -nosalt`.

#include "config/Configuration.h"
#include "utils/EencryptUtil2.h"

#include <QTest>

class TestEncryptUtil2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sets a default Configuration before any slot runs, because aseDecrypt2 and the storage-key
    // round trip read their key from Configuration::current().
    void initTestCase() { Configuration::setCurrent(Configuration{}); }

    void knownAnswers_data() {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cipher");
        QTest::newRow("16-character key")
            << u"secret"_qs << u"7e97fc699cfb2c6a"_qs << u"34d372c780073dedb8fdc1a96fc7ab38"_qs;
        QTest::newRow("14-character key, zero filled")
            << u"secret"_qs << u"QuietHarborOak"_qs << u"a42f63af5603b2fcef4d7e89f85124df"_qs;
        QTest::newRow("20-character key, first 16 count")
            << u"secret"_qs << u"QuietHarborOak0123"_qs << u"f6278875e9a1aa24420dd7cf5172f8fa"_qs;
        QTest::newRow("key above U+00FF and outside the BMP")
            << u"secret"_qs << QStringLiteral(u"\u5bc6\u94a5ABC\U0001F600xyz")
            << u"8490bfc9d26bc23e9227aa0c0dd0eb8d"_qs;
        // Empty text still encrypts to one full 16-byte block (32 hex digits), made up only of
        // padding.
        QTest::newRow("empty text: one block of padding")
            << QString() << u"QuietHarborOak"_qs << u"5a0af9f864bfce3c25da14ca223cf150"_qs;
        // A 16-byte text fills a block exactly, so padding adds a second one; ECB encrypts blocks
        // independently, so that block's 32 digits equal the empty-text answer under the same key.
        QTest::newRow("16 bytes: a whole extra block")
            << u"0123456789abcdef"_qs << u"QuietHarborOak"_qs
            << u"0bf7af20750ca4658fdb5ed76b5a215d5a0af9f864bfce3c25da14ca223cf150"_qs;
        // Four CJK characters are 3 UTF-8 bytes each, 12 bytes in all, so they fit in one padded
        // block.
        QTest::newRow("UTF-8 plain text")
            << QStringLiteral(u"\u6253\u5370\u5bc6\u7801") << u"7e97fc699cfb2c6a"_qs
            << u"7d71199e072e80d0754a09e11ebad76b"_qs;
    }
    void knownAnswers() {
        QFETCH(QString, plain);
        QFETCH(QString, key);
        QFETCH(QString, cipher);
        QCOMPARE(EncryptUtil2::aseEncrypt2(plain, key), cipher);
        QCOMPARE(EncryptUtil2::aseEncrypt2(plain, key), cipher); // no IV: the same every time
        // decryptWithKey takes the key explicitly, so it reverses each row whatever the configured
        // storage key is.
        QCOMPARE(EncryptUtil2::decryptWithKey(cipher, key), plain);
    }

    // A key shorter than 16 bytes is zero-filled to 16, and even an empty key yields exactly 16
    // bytes.
    void keyData() {
        QCOMPARE(EncryptUtil2::_getKeyData(u"QuietHarborOak"_qs),
                 QByteArray("QuietHarborOak\0\0", 16));
        QCOMPARE(
            EncryptUtil2::_getKeyData(QStringLiteral(u"\u5bc6\U0001F600")),
            QByteArray("\xc6\x3d\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16));
        QCOMPARE(EncryptUtil2::_getKeyData(QString()).size(), 16);
    }

    void roundTripUnderStorageKey_data() {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << u"p@ss w0rd&<>"_qs;
        QTest::newRow("cjk and emoji") << QStringLiteral(u"\u5bc6\u7801\U0001F600");
        QTest::newRow("control characters") << QStringLiteral(u"\u0000\u0001\t\r\n");
        QTest::newRow("long") << QString(5000, u'x');
    }
    // The answer is lowercase hex, two digits per byte, so every 16-byte block adds 32 digits; it
    // is never empty, because padding always adds at least one block.
    void roundTripUnderStorageKey() {
        QFETCH(QString, plain);
        const QString cipher =
            EncryptUtil2::aseEncrypt2(plain, Configuration::current().storageKey);
        QVERIFY(cipher.size() % 32 == 0 && !cipher.isEmpty());
        QCOMPARE(cipher, cipher.toLower());
        QCOMPARE(EncryptUtil2::aseDecrypt2(cipher), plain);
    }

    // Hex digits are accepted in either case, and a trailing odd digit is dropped because only
    // whole pairs are decoded.
    void decryptAcceptsUpperCaseAndIgnoresOddDigit() {
        const QString cipher = u"a42f63af5603b2fcef4d7e89f85124df"_qs;
        QCOMPARE(EncryptUtil2::decryptWithKey(cipher.toUpper(), u"QuietHarborOak"_qs),
                 u"secret"_qs);
        QCOMPARE(EncryptUtil2::aseDecrypt2(cipher + u'7'), u"secret"_qs);
        QCOMPARE(EncryptUtil2::aseDecrypt2(cipher + u'z'), u"secret"_qs); // never read as a pair
    }

    void decryptFailures_data() {
        QTest::addColumn<QString>("cipher");
        QTest::newRow("empty") << QString();
        QTest::newRow("one digit") << u"a"_qs;
        QTest::newRow("not whole blocks") << u"a4e44a402fdf072f490d16de0e8017"_qs;
        QTest::newRow("no hex digit") << u"g4e44a402fdf072f490d16de0e8017db"_qs;
        QTest::newRow("sign inside") << u"-4e44a402fdf072f490d16de0e8017db"_qs;
        // This is the 16-character-key answer; under the default storage key, decryption ends in
        // invalid padding, which must also raise DecryptError.
        QTest::newRow("bad padding (wrong key)") << u"34d372c780073dedb8fdc1a96fc7ab38"_qs;
    }
    void decryptFailures() {
        QFETCH(QString, cipher);
        QVERIFY_THROWS_EXCEPTION(DecryptError, EncryptUtil2::aseDecrypt2(cipher));
    }

    // CR and LF anywhere in the Base64 text are skipped, and empty input gives an empty result.
    void base64ToHexIgnoresLineBreaks() {
        QCOMPARE(EncryptUtil2::base64ToHex(u"AAEC/w=="_qs), u"000102ff"_qs);
        QCOMPARE(EncryptUtil2::base64ToHex(u"AA\r\nEC\r/w\n=="_qs), u"000102ff"_qs);
        QCOMPARE(EncryptUtil2::base64ToHex(QString()), QString());
    }

    // The key matches the one from the first known-answer row, so a result of "secret" shows that
    // aseDecrypt2 used the configured key; the last line restores the default.
    void decryptUsesConfiguredStorageKey() {
        Configuration c;
        c.storageKey = u"7e97fc699cfb2c6a"_qs;
        Configuration::setCurrent(c);
        QCOMPARE(EncryptUtil2::aseDecrypt2(u"34d372c780073dedb8fdc1a96fc7ab38"_qs), u"secret"_qs);
        Configuration::setCurrent(Configuration{});
    }
};

QTEST_GUILESS_MAIN(TestEncryptUtil2)
#include "tst_encrypt_util2.moc"
