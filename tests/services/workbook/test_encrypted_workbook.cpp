// Workbooks saved with a password to open: each encryption opens with its password and
// reads as its plain twin; the write-protected kind opens without asking; a missing or
// wrong password, an unknown scheme and damage each get their own error.

#include "services/workbook/workbook.h"

#include <QFile>
#include <QTest>

using vx::wb::OpenError;
using vx::wb::ReadScope;
using vx::wb::Workbook;

namespace {

// Encrypted fixtures live in the crypto tests' folder.
const QString kEncrypted = QStringLiteral(VX_SOURCE_DIR "/tests/services/crypto/fixtures/");
// The unencrypted workbook that every fixture in the first test must read as.
const QString kPlainTwin =
    QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures/gnumeric_types.xlsx");
// Mixes ASCII with CJK letters; the fixtures open only with this exact string.
const QString kPassword = QStringLiteral("vornix-密码");

// An empty array when the file cannot be opened; callers then fail on QVERIFY(!bytes.isEmpty()).
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every sheet's name, size and cells, as the reader sees them.
QStringList contents(const Workbook& book) {
    // One line "name RxC" per sheet, then "r,c text" per non-null cell, e.g. "Sheet1 3x2" and "0,1
    // 42"; comparing two lists checks names, sizes, positions and shown text in order.
    QStringList out;
    for (int s = 0; s < book.sheet_count(); ++s) {
        const vx::wb::Sheet& sheet = book.sheet(s);
        out << QStringLiteral("%1 %2x%3")
                   .arg(sheet.name())
                   .arg(sheet.row_count())
                   .arg(sheet.column_count());
        for (int r = 0; r < sheet.row_count(); ++r)
            for (int c = 0; c < sheet.column_count(); ++c)
                if (!sheet.cell(r, c).is_null())
                    out << QStringLiteral("%1,%2 %3").arg(r).arg(c).arg(sheet.display_text(r, c));
    }
    return out;
}

// The bytes of `file` with the first `find` replaced by `replace` (of the same length).
QByteArray patched(QByteArray file, const QByteArray& find, const QByteArray& replace) {
    // Empty when `find` is absent or the lengths differ, which the caller's non-empty check turns
    // into a failure instead of testing an unpatched file.
    const qsizetype at = file.indexOf(find);
    if (at < 0 || find.size() != replace.size()) return {};
    // Equal lengths keep every offset and stream size in the file unchanged, so only the targeted
    // field differs.
    file.replace(at, replace.size(), replace);
    return file;
}

} // namespace

class TestEncryptedWorkbook : public QObject {
    Q_OBJECT
private slots:
    void opens_as_its_plain_twin_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::newRow("standard AES-128") << "types_standard.xlsx" << kPassword;
        QTest::newRow("agile AES-256 SHA-512") << "types_agile_sha512.xlsx" << kPassword;
        QTest::newRow("agile AES-128 SHA-1") << "types_agile_sha1.xlsx" << kPassword;
        QTest::newRow("write-protected, no password") << "types_write_protected.xlsx"
                                                      << "";
        // A password given for a write-protected file must be ignored, not rejected.
        QTest::newRow("write-protected, another password given") << "types_write_protected.xlsx"
                                                                 << "anything";
    }
    void opens_as_its_plain_twin() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        OpenError error = OpenError::None;
        QString message;
        const auto book = Workbook::open(kEncrypted + file, &error, &message, {-1, -1, password});
        QVERIFY2(book, qPrintable(message));
        // The twin needs no error reporting; a failure here only means the fixture is missing.
        const auto twin = Workbook::open(kPlainTwin, nullptr, nullptr);
        QVERIFY(twin);
        QCOMPARE(contents(*book), contents(*twin));
        // Guards against both books reading as nearly empty and comparing equal.
        QVERIFY(contents(*book).size() > 10);
    }

    void passwords_that_do_not_open_it_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<OpenError>("error");
        QTest::newRow("standard, none") << "types_standard.xlsx"
                                        << "" << OpenError::PasswordNeeded;
        QTest::newRow("standard, wrong") << "types_standard.xlsx"
                                         << "vornix" << OpenError::WrongPassword;
        QTest::newRow("agile, none") << "types_agile_sha512.xlsx"
                                     << "" << OpenError::PasswordNeeded;
        // Passwords are compared exactly, letter case included.
        QTest::newRow("agile, other case") << "types_agile_sha512.xlsx"
                                           << "VORNIX-密码" << OpenError::WrongPassword;
    }
    void passwords_that_do_not_open_it() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(OpenError, error);
        OpenError got = OpenError::None;
        QString message;
        QVERIFY(!Workbook::open(kEncrypted + file, &got, &message, {-1, -1, password}));
        QCOMPARE(got, error);
        // Every refusal must come with a message for the user.
        QVERIFY(!message.isEmpty());
    }

    void unreadable_or_damaged_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("find");
        QTest::addColumn<QByteArray>("replace");
        // Each row patches a sound file with bytes of the same length, or opens a non-workbook as
        // it is.
        QTest::addColumn<OpenError>("error");
        // Version 3.3 is extensible encryption, a third-party provider.
        QTest::newRow("extensible")
            << "types_standard.xlsx" << QByteArray("\x03\x00\x02\x00\x24\x00", 6)
            << QByteArray("\x03\x00\x03\x00\x24\x00", 6) << OpenError::Protected;
        // An unsupported cipher is Protected, not Damaged: the file is well formed but cannot be
        // opened.
        QTest::newRow("unknown cipher")
            << "types_agile_sha512.xlsx" << QByteArray("cipherAlgorithm=\"AES\"")
            << QByteArray("cipherAlgorithm=\"DES\"") << OpenError::Protected;
        // Renaming the password key encryptor leaves no way to reach the key from a password.
        QTest::newRow("certificates only")
            << "types_agile_sha512.xlsx" << QByteArray("keyEncryptor/password\"><p:")
            << QByteArray("keyEncryptor/passwore\"><p:") << OpenError::Protected;
        // Puts a character that is not base64 into the end of an encoded value.
        QTest::newRow("damaged salt") << "types_agile_sha512.xlsx" << QByteArray("==\"/>")
                                      << QByteArray("=!\"/>") << OpenError::Damaged;
        QTest::newRow("damaged XML") << "types_agile_sha512.xlsx" << QByteArray("<keyEncryptors>")
                                     << QByteArray("<keyEncryptors<") << OpenError::Damaged;
        // The stated salt size becomes 17.
        QTest::newRow("salt size not 16")
            << "types_standard.xlsx" << QByteArray("r\x00\x00\x00\x10\x00\x00\x00", 8)
            << QByteArray("r\x00\x00\x00\x11\x00\x00\x00", 8) << OpenError::Damaged;
        // The stated package length (5774 bytes) grows past what the stream holds.
        QTest::newRow("package cut short")
            << "types_agile_sha512.xlsx" << QByteArray("\x8e\x16\x00\x00\x00\x00\x00\x00", 8)
            << QByteArray("\x8e\x36\x00\x00\x00\x00\x00\x00", 8) << OpenError::Damaged;
        // The stated length drops by one byte, so the decrypted package no longer matches its
        // check.
        QTest::newRow("package fails its integrity check")
            << "types_agile_sha512.xlsx" << QByteArray("\x8e\x16\x00\x00\x00\x00\x00\x00", 8)
            << QByteArray("\x8d\x16\x00\x00\x00\x00\x00\x00", 8) << OpenError::Damaged;
        // An empty `find` skips patching, so this file is read whole.
        QTest::newRow("not a workbook")
            << "not_a_workbook.xlsx" << QByteArray() << QByteArray() << OpenError::NotWorkbook;
    }
    void unreadable_or_damaged() {
        QFETCH(QString, file);
        QFETCH(QByteArray, find);
        QFETCH(QByteArray, replace);
        QFETCH(OpenError, error);
        QByteArray bytes = read_all(kEncrypted + file);
        if (!find.isEmpty()) bytes = patched(bytes, find, replace);
        QVERIFY(!bytes.isEmpty());
        OpenError got = OpenError::None;
        QString message;
        // The same reader fed from memory; each patched file still gets the right password, so
        // only the patch can cause the error.
        QVERIFY(!Workbook::open_bytes(bytes, &got, &message, {-1, -1, kPassword}));
        QCOMPARE(got, error);
        QVERIFY(!message.isEmpty());
    }

    // Every cut of the file fails cleanly (the sanitizer build watches for reads past the
    // end). The last sector, the allocation table, is mostly unused: cuts inside it may
    // still open.
    void truncated_files_fail_cleanly() {
        const QByteArray bytes = read_all(kEncrypted + "types_agile_sha512.xlsx");
        // Cuts every 97 bytes from 0, stopping 512 bytes before the end, which leaves out the last
        // sector; each prefix must fail and set some error.
        for (qsizetype n = 0; n < bytes.size() - 512; n += 97) {
            OpenError got = OpenError::None;
            QVERIFY(!Workbook::open_bytes(bytes.left(n), &got, nullptr, {-1, -1, kPassword}));
            QVERIFY(got != OpenError::None);
        }
    }
};

// A QCoreApplication is made, with no GUI.
QTEST_GUILESS_MAIN(TestEncryptedWorkbook)
#include "test_encrypted_workbook.moc"
