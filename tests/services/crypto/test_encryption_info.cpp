// The encryption description and the package stream as hostile input: every layout fault
// is named as damage or as a scheme not read here, never read past or spent on, and the
// key stretching asked for is capped.

#include "services/crypto/encrypted_package.h"
#include "services/crypto/encryption_info.h"
#include "services/crypto/office_key.h"

#include <QTest>

using namespace vx::crypto;

namespace {

// An agile description as Excel writes it, with dummy values of the right lengths.
QByteArray agile(const QString& key_data_extra = {}, const QString& encrypted_key_extra = {},
                 int spin = 100000) {
    // Dummy base64 values in which only the decoded lengths matter: 16-byte salt and block,
    // 64-byte hash, 32-byte key.
    const QString salt = QString::fromLatin1(QByteArray(16, 'S').toBase64());
    const QString block = QString::fromLatin1(QByteArray(16, 'B').toBase64());
    const QString hash = QString::fromLatin1(QByteArray(64, 'H').toBase64());
    const QString key = QString::fromLatin1(QByteArray(32, 'K').toBase64());
    // Attributes shared by keyData and the password encryptedKey through %1; rows alter them with
    // replace.
    const QString params = QStringLiteral(
        "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
        "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" ");
    // The arg chain fills markers in order: the four strings take %1 to %4, spin takes %5 as the
    // lowest left, and the last three take %6 to %8. %3 and %8 let a caller add attributes.
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
                       "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
                       "<keyData %1 saltValue=\"%2\" %3/>"
                       "<dataIntegrity encryptedHmacKey=\"%4\" encryptedHmacValue=\"%4\"/>"
                       "<keyEncryptors><keyEncryptor "
                       "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
                       "<p:encryptedKey spinCount=\"%5\" %1 saltValue=\"%2\" "
                       "encryptedVerifierHashInput=\"%6\" encryptedVerifierHashValue=\"%4\" "
                       "encryptedKeyValue=\"%7\" %8/></keyEncryptor></keyEncryptors></encryption>")
            .arg(params, salt, key_data_extra, hash)
            .arg(spin)
            .arg(block, key, encrypted_key_extra);
    // An eight-byte binary prefix comes before the XML; the reserved-value row swaps just this
    // prefix.
    return QByteArray("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + xml.toUtf8();
}

// A standard (x.2) description: flags, the header with its provider name, the verifier.
QByteArray standard(std::uint32_t flags = 0x24, std::uint32_t algorithm = 0x660E,
                    std::uint32_t key_bits = 128, std::uint32_t salt_size = 16) {
    // Writes a 32-bit value as four little-endian bytes.
    auto u32 = [](std::uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    QByteArray header = u32(flags) + u32(0) + u32(algorithm) + u32(0x8004) + u32(key_bits) +
                        u32(0x18) + u32(0) + u32(0);
    // Writes the provider name as UTF-16LE, each ASCII character followed by a zero byte, and two
    // more zero bytes end it.
    for (QChar c : QStringLiteral("Microsoft Enhanced RSA and AES Cryptographic Provider"))
        header += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');
    header += QByteArray(2, '\0');
    // The header-size word comes from the built header, so rows that cut the bytes with left or
    // chopped make the parser run out of input.
    return QByteArray("\x03\x00\x02\x00", 4) + u32(flags) + u32(std::uint32_t(header.size())) +
           header + u32(salt_size) + QByteArray(32, 'v') + u32(20) + QByteArray(32, 'h');
}

} // namespace

// Feeds crafted descriptions to parse_encryption_info and checks the status, and that the message
// names the fault.
class TestEncryptionInfo : public QObject {
    Q_OBJECT
private slots:
    void descriptions_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<InfoStatus>("status");
        QTest::addColumn<QString>("message_part");

        // Unchanged builders parse Ok; each failing row changes one thing.
        QTest::newRow("agile") << agile() << InfoStatus::Ok << "";
        QTest::newRow("standard") << standard() << InfoStatus::Ok << "";
        QTest::newRow("RC4 CryptoAPI") << standard(0x04, 0x6801, 0) << InfoStatus::Ok << "";

        QTest::newRow("empty") << QByteArray() << InfoStatus::Damaged << "short";
        QTest::newRow("version only")
            << QByteArray("\x04\x00\x04\x00", 4) << InfoStatus::Damaged << "short";
        QTest::newRow("extensible") << QByteArray("\x04\x00\x03\x00\x00\x00\x00\x00", 8)
                                    << InfoStatus::Unsupported << "third-party";
        QTest::newRow("agile, other reserved value")
            << QByteArray("\x04\x00\x04\x00\x41\x00\x00\x00", 8) + agile().mid(8)
            << InfoStatus::Damaged << "layout";
        // Cutting at 300 bytes ends the XML inside an element.
        QTest::newRow("agile, cut inside the XML")
            << agile().left(300) << InfoStatus::Damaged << "damaged";
        // One over kMaxSpinCount is Unsupported, not Damaged: the value is well formed but beyond
        // the cap, and the message gives the limit.
        QTest::newRow("agile, spin count over Excel's limit")
            << agile({}, {}, kMaxSpinCount + 1) << InfoStatus::Unsupported << "10000000";
        QTest::newRow("agile, negative spin count")
            << agile({}, {}, -1) << InfoStatus::Damaged << "spinCount";
        QTest::newRow("agile, key bits not AES's")
            << agile().replace("keyBits=\"256\"", "keyBits=\"264\"") << InfoStatus::Damaged
            << "264";
        // A hashSize of 20 disagrees with SHA512's 64-byte output.
        QTest::newRow("agile, hash size not the hash's")
            << agile().replace("hashSize=\"64\"", "hashSize=\"20\"") << InfoStatus::Damaged
            << "hashes";
        // A well-formed hash or chaining mode that is not read here is Unsupported, and the
        // message names it.
        QTest::newRow("agile, MD5")
            << agile().replace("SHA512", "MD5") << InfoStatus::Unsupported << "MD5";
        QTest::newRow("agile, CFB chaining")
            << agile().replace("ChainingModeCBC", "ChainingModeCFB") << InfoStatus::Unsupported
            << "CFB";
        // An asterisk lies outside base64, so the salt fails to decode.
        QTest::newRow("agile, salt not base64")
            << agile().replace("saltValue=\"", "saltValue=\"*") << InfoStatus::Damaged << "salt";
        // A 16-byte key value falls short of the 32 bytes that keyBits 256 needs.
        QTest::newRow("agile, key value cut short")
            << agile().replace(QByteArray(32, 'K').toBase64(), QByteArray(16, 'K').toBase64())
            << InfoStatus::Damaged << "cut short";
        // Only the password key encryptor is read.
        QTest::newRow("agile, no password encryptor")
            << agile().replace("keyEncryptor/password\">", "keyEncryptor/certificate\">")
            << InfoStatus::Unsupported << "certificates";
        // Removing blockSize from the shared attributes drops it from both keyData and
        // encryptedKey.
        QTest::newRow("agile, missing attribute")
            << agile().replace("blockSize=\"16\" ", "") << InfoStatus::Damaged << "blockSize";

        QTest::newRow("standard, header past the end")
            << standard().left(60) << InfoStatus::Damaged << "header";
        QTest::newRow("standard, verifier cut short")
            << standard().chopped(10) << InfoStatus::Damaged << "verifier";
        QTest::newRow("standard, salt size 17")
            << standard(0x24, 0x660E, 128, 17) << InfoStatus::Damaged << "salt";
        QTest::newRow("standard, AES-256 id with 128 bits")
            << standard(0x24, 0x6610, 128) << InfoStatus::Damaged << "128";
        QTest::newRow("standard, unknown cipher")
            << standard(0x24, 0x6603) << InfoStatus::Unsupported << "cipher";
        // Adding bit 0x10 to the default flags makes the parser report an external provider.
        QTest::newRow("external provider")
            << standard(0x34) << InfoStatus::Unsupported << "third-party";
        QTest::newRow("RC4, key of 256 bits")
            << standard(0x04, 0x6801, 256) << InfoStatus::Damaged << "RC4";
        QTest::newRow("older RC4") << QByteArray("\x01\x00\x01\x00\x00\x00\x00\x00", 8)
                                   << InfoStatus::Unsupported << "RC4";
    }
    void descriptions() {
        QFETCH(QByteArray, bytes);
        QFETCH(InfoStatus, status);
        QFETCH(QString, message_part);
        EncryptionInfo info;
        QString message;
        QCOMPARE(parse_encryption_info(bytes, &info, &message), status);
        // Only failing rows are checked for a message, which must contain the row's word.
        if (status != InfoStatus::Ok) QVERIFY2(message.contains(message_part), qPrintable(message));
    }

    void schemes_and_defaults() {
        EncryptionInfo info;
        QString message;
        QCOMPARE(parse_encryption_info(standard(), &info, &message), InfoStatus::Ok);
        QCOMPARE(info.scheme, Scheme::Standard);
        // This standard description gives no spin count; the parser fills in 50000.
        QCOMPARE(info.spin_count, 50000);
        // Without the AES flag, Access wrote AES keys that were not stretched.
        QCOMPARE(parse_encryption_info(standard(0x0C, 0x6610, 256), &info, &message),
                 InfoStatus::Ok);
        QCOMPARE(info.scheme, Scheme::Standard);
        QCOMPARE(info.spin_count, 0);
        QCOMPARE(info.key_bits, 256);
        // A key size of 0 means the provider's default: 128 bits for the Enhanced one.
        QCOMPARE(parse_encryption_info(standard(0x04, 0x6801, 0), &info, &message), InfoStatus::Ok);
        QCOMPARE(info.scheme, Scheme::Rc4CryptoApi);
        QCOMPARE(info.key_bits, 128);
        QCOMPARE(parse_encryption_info(agile(), &info, &message), InfoStatus::Ok);
        QCOMPARE(info.scheme, Scheme::Agile);
        QCOMPARE(info.spin_count, 100000);
        QCOMPARE(info.data_key.hash, HashAlgorithm::Sha512);
        // encrypted_hmac_key holds the decoded 64-byte dummy.
        QCOMPARE(info.encrypted_hmac_key.size(), 64);
    }

    // The verifier of a dummy description matches no password.
    void dummy_descriptions_unlock_nothing() {
        EncryptionInfo info;
        QString message;
        // A spin count of 10 keeps the key derivation short.
        QCOMPARE(parse_encryption_info(agile({}, {}, 10), &info, &message), InfoStatus::Ok);
        // The dummy verifier fields match no derived key, so unlock fails.
        QVERIFY(!OfficeKey::unlock(info, QStringLiteral("password")));
        QCOMPARE(parse_encryption_info(standard(), &info, &message), InfoStatus::Ok);
        // The same holds for the standard description with kWriteProtectionPassword.
        QVERIFY(!OfficeKey::unlock(info, kWriteProtectionPassword));
    }
};

QTEST_GUILESS_MAIN(TestEncryptionInfo)
#include "test_encryption_info.moc"
