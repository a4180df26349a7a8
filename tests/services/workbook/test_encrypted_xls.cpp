// .xls workbooks with a password to open: each encryption scheme opens with the right
// password and reads as its plain twin; a missing or wrong password and a damaged or
// unknown encryption record give their own errors.
//
// The fixtures are one workbook saved plain and under each scheme by
// fixtures/producers/make_password_xls.py.

#include "services/workbook/workbook.h"
#include "support/fixtures.h"

#include <QTest>

using vx::wb::OpenError;
using vx::wb::ReadScope;
using vx::wb::Workbook;

namespace {

// Holds password_plain.xls and its encrypted copies.
const QString kOwn = QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures/");
// The wrong-password rows use "vx密码9", which differs only in letter case.
const QString kPassword = QStringLiteral("Vx密码9");

// Empty when both books hold the same sheets and cells; otherwise the first difference.
QString first_difference(const Workbook& a, const Workbook& b) {
    // Checking the count first lets the loop index b's sheets with a's indices.
    if (a.sheet_count() != b.sheet_count()) return QStringLiteral("sheet count");
    for (int i = 0; i < a.sheet_count(); ++i) {
        const vx::wb::Sheet& x = a.sheet(i);
        const vx::wb::Sheet& y = b.sheet(i);
        if (x.name() != y.name()) return QStringLiteral("sheet %1 name %2").arg(i).arg(x.name());
        // Sizes are checked before cells, so the cell loop stays inside y.
        if (x.row_count() != y.row_count() || x.column_count() != y.column_count())
            return QStringLiteral("sheet %1 size").arg(i);
        for (int r = 0; r < x.row_count(); ++r)
            for (int c = 0; c < x.column_count(); ++c)
                if (!(x.cell(r, c) == y.cell(r, c)))
                    return QStringLiteral("sheet %1 row %2 column %3: %4 / %5")
                        .arg(i)
                        .arg(r)
                        .arg(c)
                        .arg(x.display_text(r, c), y.display_text(r, c));
    }
    return {};
}

// Two little-endian bytes of type, two of data length, then the data; record(0x000A, {}) gives 0A
// 00 00 00.
QByteArray record(quint16 type, const QByteArray& data) {
    QByteArray r;
    r.append(char(type & 0xFF)).append(char(type >> 8));
    r.append(char(data.size() & 0xFF)).append(char(data.size() >> 8));
    return r + data;
}

// Low byte first: u16(0x1234) gives 34 12.
QByteArray u16(quint16 v) {
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

// Low half first, so u32(0x04) gives 04 00 00 00.
QByteArray u32(quint32 v) {
    return u16(quint16(v & 0xFFFF)) + u16(quint16(v >> 16));
}

// A bare BIFF8 workbook stream: BOF, FILEPASS with `filepass`, a few encrypted-looking
// bytes, EOF.
QByteArray stream_with_filepass(const QByteArray& filepass) {
    // 16 bytes of BOF data: two 16-bit fields, then 12 zero bytes.
    const QByteArray bof = u16(0x0600) + u16(0x0005) + QByteArray(12, '\0');
    // FILEPASS sits straight after BOF, so the reader meets it before any other record; the
    // records after it only give it something to decrypt.
    return record(0x0809, bof) + record(0x002F, filepass) + record(0x00E1, u16(1200)) +
           record(0x0042, u16(0x1234)) + record(0x000A, {});
}

// A CryptoAPI FILEPASS with the given header fields and verifier sizes.
QByteArray cryptoapi_filepass(quint32 header_size, quint32 algorithm, quint32 key_bits,
                              quint32 salt_size, quint32 hash_size) {
    // Eight 32-bit fields, 32 bytes; algorithm and key bits are the fields the rows change.
    QByteArray header = u32(0x04) + u32(0) + u32(algorithm) + u32(0x8004) + u32(key_bits) + u32(1) +
                        u32(0) + u32(0);
    // Pads to 64 bytes when header_size is over 32; with header_size 8 the 32 bytes stay, so the
    // stated size is smaller than what is there.
    header += QByteArray(int(header_size > 32 ? 32 : 0), 'p');
    // Salt size, 16 salt bytes, 16 verifier bytes, hash size and 20 hash bytes: 60 bytes, whatever
    // sizes are stated.
    const QByteArray verifier = u32(salt_size) + QByteArray(16, 's') + QByteArray(16, 'v') +
                                u32(hash_size) + QByteArray(20, 'h');
    // With header_size 64 the record holds 6 + 4 + 4 + 64 + 60 = 138 bytes.
    return u16(1) + u16(4) + u16(2) + u32(0x04) + u32(header_size) + header + verifier;
}

} // namespace

class TestEncryptedXls : public QObject {
    Q_OBJECT
private slots:
    void each_scheme_reads_as_its_plain_twin_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::newRow("XOR obfuscation") << "password_xor.xls" << kPassword;
        QTest::newRow("RC4") << "password_rc4.xls" << kPassword;
        QTest::newRow("RC4 CryptoAPI 128-bit") << "password_cryptoapi.xls" << kPassword;
        QTest::newRow("RC4 CryptoAPI 40-bit") << "password_cryptoapi40.xls" << kPassword;
        // A null password, the same as none given.
        QTest::newRow("write-protected only: no password asked")
            << "password_velvet.xls" << QString();
        QTest::newRow("write-protected, a password given all the same")
            << "password_velvet.xls" << kPassword;
    }
    void each_scheme_reads_as_its_plain_twin() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        OpenError error = OpenError::None;
        QString message;
        // The plain twin is opened first; its error and message variables are reused for each
        // later open.
        const auto plain = Workbook::open(kOwn + "password_plain.xls", &error, &message);
        QVERIFY2(plain, qPrintable(message));
        const auto book = Workbook::open(kOwn + file, &error, &message, {-1, -1, password});
        QVERIFY2(book, qPrintable(message));
        QCOMPARE(first_difference(*book, *plain), QString());
        // The sheet list alone, as the import lists it, and one sheet read alone.
        const auto outline = Workbook::open(kOwn + file, &error, &message, {0, -1, password});
        QVERIFY2(outline && outline->sheet_count() == 2, qPrintable(message));
        const auto second = Workbook::open(kOwn + file, &error, &message, {-1, 1, password});
        QVERIFY2(second, qPrintable(message));
        // A date cell in the second sheet, read alone, must show this exact text, so the
        // decryption holds past the first sheet.
        QCOMPARE(second->sheet(1).display_text(1, 0), QStringLiteral("2024/2/29 13:45:10"));
    }

    void missing_and_wrong_passwords_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<OpenError>("expected");
        // Four files with two rows each: eight rows.
        for (const char* file : {"password_xor.xls", "password_rc4.xls", "password_cryptoapi.xls",
                                 "password_cryptoapi40.xls"}) {
            QTest::addRow("%s, none", file) << file << QString() << OpenError::PasswordNeeded;
            QTest::addRow("%s, wrong", file) << file << "vx密码9" << OpenError::WrongPassword;
        }
    }
    void missing_and_wrong_passwords() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(OpenError, expected);
        OpenError error = OpenError::None;
        QString message;
        const auto book = Workbook::open(kOwn + file, &error, &message, {-1, -1, password});
        QVERIFY(!book);
        QCOMPARE(error, expected);
        QVERIFY(!message.isEmpty());
        // "密码9" is in both the right and the wrong password, so neither may appear in the message.
        QVERIFY2(!message.contains(u"密码9"), "a message never repeats the password");
    }

    // Excel's own BIFF5 file, "protected" against changes only: XOR obfuscation under the
    // write-protection password, so it opens without asking.
    void excel_write_protected_biff5_opens_without_a_password() {
        VX_REQUIRE_FIXTURES("xls");
        OpenError error = OpenError::None;
        QString message;
        const auto book = Workbook::open(
            vx::test::fixture_path(QStringLiteral("xls/excel/60284.xls")), &error, &message);
        QVERIFY2(book, qPrintable(message));
        // Five sheets and at least one cell show the file was decoded, not only opened.
        QCOMPARE(book->sheet_count(), 5);
        int cells = 0;
        for (int i = 0; i < book->sheet_count(); ++i)
            cells += int(book->sheet(i).cell_count());
        QVERIFY(cells > 0);
    }

    void damaged_or_unknown_encryption_records_data() {
        QTest::addColumn<QByteArray>("filepass");
        QTest::addColumn<OpenError>("expected");
        // With no bytes there is not even a type field.
        QTest::newRow("empty") << QByteArray() << OpenError::Damaged;
        // Type 0 with a single field and nothing after it.
        QTest::newRow("XOR cut short") << u16(0) + u16(0x1234) << OpenError::Damaged;
        QTest::newRow("RC4 without its verifier hash")
            << u16(1) + u16(1) + u16(1) + QByteArray(32, 'x') << OpenError::Damaged;
        QTest::newRow("RC4 version missing") << u16(1) + u16(1) << OpenError::Damaged;
        // The stated header size runs far past the record's end.
        QTest::newRow("CryptoAPI header larger than the record")
            << cryptoapi_filepass(0xFFFFFFF0u, 0x6801, 128, 16, 20) << OpenError::Damaged;
        // A stated size of 8 is below the 32 bytes of header fields.
        QTest::newRow("CryptoAPI header too small")
            << cryptoapi_filepass(8, 0x6801, 128, 16, 20) << OpenError::Damaged;
        QTest::newRow("CryptoAPI odd salt size")
            << cryptoapi_filepass(64, 0x6801, 128, 15, 20) << OpenError::Damaged;
        // Removes the last 10 of the 20 hash bytes.
        QTest::newRow("CryptoAPI verifier cut")
            << cryptoapi_filepass(64, 0x6801, 128, 16, 20).chopped(10) << OpenError::Damaged;
        // A well-formed record with an algorithm or key size the reader does not handle is
        // Protected, not Damaged.
        QTest::newRow("CryptoAPI with AES")
            << cryptoapi_filepass(64, 0x660E, 128, 16, 20) << OpenError::Protected;
        QTest::newRow("CryptoAPI 256-bit key")
            << cryptoapi_filepass(64, 0x6801, 256, 16, 20) << OpenError::Protected;
        QTest::newRow("unknown type") << u16(2) + QByteArray(60, 'x') << OpenError::Protected;
        QTest::newRow("unknown RC4 version")
            << u16(1) + u16(5) + u16(2) + QByteArray(200, 'x') << OpenError::Protected;
        // The base record the damaged rows vary: with no password it asks for one, so each row
        // above fails for its one changed field.
        QTest::newRow("sound CryptoAPI record, no password")
            << cryptoapi_filepass(64, 0x6801, 128, 16, 20) << OpenError::PasswordNeeded;
    }
    void damaged_or_unknown_encryption_records() {
        QFETCH(QByteArray, filepass);
        QFETCH(OpenError, expected);
        OpenError error = OpenError::None;
        QString message;
        // No options, so no password is given.
        const auto book = Workbook::open_bytes(stream_with_filepass(filepass), &error, &message);
        QVERIFY(!book);
        QCOMPARE(error, expected);
        QVERIFY(!message.isEmpty());
    }

    // A FILEPASS record whose stated size runs past the end of the stream.
    void encryption_record_cut_by_the_end_of_the_stream() {
        const QByteArray whole = stream_with_filepass(cryptoapi_filepass(64, 0x6801, 128, 16, 20));
        // 24 bytes is the 20-byte BOF record plus FILEPASS's 4-byte header; the whole stream is
        // 178 bytes and cuts run 24, 31, … 171. Cuts after byte 162 leave FILEPASS whole, so
        // PasswordNeeded is accepted too.
        for (qsizetype cut = 24; cut < whole.size(); cut += 7) {
            OpenError error = OpenError::None;
            const auto book = Workbook::open_bytes(whole.left(cut), &error, nullptr);
            QVERIFY(!book);
            QVERIFY2(error == OpenError::Damaged || error == OpenError::PasswordNeeded,
                     qPrintable(QString::number(cut)));
        }
    }
};

QTEST_GUILESS_MAIN(TestEncryptedXls)
#include "test_encrypted_xls.moc"
