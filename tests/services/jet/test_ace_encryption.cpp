// Access 2007+ databases encrypted with their password: each scheme opens with the right
// password and reads as its plain twin, any other password is refused as wrong (so that
// the import asks for one), and an unknown or damaged description gets its own error.
//
// The encrypted twins are made from a plain database by the fixture script of the crypto
// tests; the sample databases of other projects, where present, show the same on files
// that Access wrote.

#include "crafted_file.h"
#include "services/jet/jet_database.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vx::jet;

namespace {

// VX_SOURCE_DIR is pasted into the literal, so the script is taken from the source tree and run by
// python3 in encrypted().
const QString kScript =
    QStringLiteral(VX_SOURCE_DIR "/tests/services/crypto/fixtures/encrypt_office.py");
// One password, mixing ASCII and Chinese, serves every scheme; the wrong passwords tried below are
// built from it by changing the letter case or adding a trailing space.
const QString kPassword = QStringLiteral("Vornix密码");

// A Jet 4 sample under the Access 2010 name: the pages are the same.
QByteArray plain_twin() {
    QByteArray file = vx::jet::test::read_fixture("V2003_no-password.mdb");
    // A missing fixture is returned empty and unpatched, so callers can tell it apart; writing at
    // offset 4 into an empty array would run out of range.
    if (file.isEmpty()) return file;
    std::memcpy(file.data() + 4, "Standard ACE DB", 15);
    // The version byte at 0x14 is set to 3, the value that header_versions in the reader tests
    // accepts and also uses for its encrypted case.
    file[0x14] = 3;
    return file;
}

// Every table's rows as text.
QStringList contents(const Database& db) {
    QStringList out;
    // Each table's name comes before its rows, so two listings are equal only if the same tables
    // hold the same rows in the same order.
    for (const QString& table : db.user_tables()) {
        out << QStringLiteral("table ") + table;
        QString error;
        const bool ok = db.read_rows(
            table,
            [&](std::vector<vx::Value>& row) {
                QStringList fields;
                for (const vx::Value& v : row)
                    fields << vx::value_to_text(v);
                out << fields.join(u'|');
                return true;
            },
            &error);
        // A failed read becomes a line of the listing, so the comparison in the test shows the
        // error instead of the test stopping early.
        if (!ok) out << QStringLiteral("error: ") + error;
    }
    return out;
}

// `plain` encrypted with `scheme`; empty when the script cannot run here.
QByteArray encrypted(const QByteArray& plain, const QString& scheme, QString* why) {
    // The temporary directory and both files in it are removed when dir goes out of scope, which
    // is after out has been read.
    QTemporaryDir dir;
    QFile in(dir.filePath("plain.accdb"));
    // A failed open or a short write gives an empty result without setting why; the test turns any
    // empty result into a skip.
    if (!in.open(QIODevice::WriteOnly) || in.write(plain) != plain.size()) return {};
    in.close();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {kScript, QStringLiteral("accdb"), scheme, kPassword, in.fileName(),
                  dir.filePath("out.accdb"), QStringLiteral("--spin"), QStringLiteral("1000")});
    // The script has up to two minutes. A timeout, a failure to start or a non-zero exit each give
    // an empty result, with the script's stderr as the reason or, when that is empty, QProcess's
    // error string.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        *why = QString::fromUtf8(python.readAllStandardError()).trimmed();
        if (why->isEmpty()) *why = python.errorString();
        return {};
    }
    QFile out(dir.filePath("out.accdb"));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

QByteArray read_sample(const QString& name) {
    QFile f(vx::test::fixture_path(QStringLiteral("accdb/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAceEncryption : public QObject {
    Q_OBJECT
private slots:
    // Each row passes a scheme name to the script; the row title is only a label.
    void schemes_open_with_their_password_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("AES-128, stretched SHA-1 keys") << "standard";
        QTest::newRow("agile AES-256, SHA-512") << "agile-sha512";
        QTest::newRow("agile AES-128, SHA-1") << "agile-sha1";
        QTest::newRow("RC4 CryptoAPI, 128 bits") << "rc4";
        QTest::newRow("RC4 CryptoAPI, 40 bits") << "rc4-40";
    }
    void schemes_open_with_their_password() {
        VX_REQUIRE_FIXTURES("mdb");
        QFETCH(QString, scheme);
        const QByteArray plain = plain_twin();
        QString why;
        const QByteArray file = encrypted(plain, scheme, &why);
        // A missing python3 or a script that fails makes the case a skip, not a failure.
        if (file.isEmpty()) QSKIP(qPrintable("the fixture script did not run: " + why));

        // The unencrypted original, opened with no password and no error outputs, is the reference
        // that the decrypted tables must equal.
        auto twin = Database::open_bytes(plain, QString(), nullptr, nullptr);
        QVERIFY(twin);
        OpenError error = OpenError::None;
        QString message;
        auto db = Database::open_bytes(file, kPassword, &error, &message);
        QVERIFY2(db, qPrintable(message));
        // needs_password must still report true for the encrypted file after it has been opened
        // with the right password.
        QVERIFY(db->needs_password());
        QCOMPARE(contents(*db), contents(*twin));

        // Three near misses are tried: an empty password, one differing only in letter case, and
        // one with a trailing space. Each must give WrongPassword, not another error.
        for (const QString& other : {QString(), QStringLiteral("vornix密码"), kPassword + u' '}) {
            QVERIFY(!Database::open_bytes(file, other, &error, &message));
            QCOMPARE(error, OpenError::WrongPassword);
        }

        // has_password takes a path, so the bytes are saved to a temporary file first. It must
        // answer true, not leave the optional empty.
        QTemporaryDir dir;
        QFile saved(dir.filePath("encrypted.accdb"));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        saved.write(file);
        saved.close();
        QCOMPARE(Database::has_password(saved.fileName()), std::optional<bool>(true));
    }

    // Each row gives the description bytes written into the header, the length stated before them,
    // and the error the open must report.
    void descriptions_that_cannot_be_read_data() {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<int>("stated_length");
        QTest::addColumn<OpenError>("error");
        QTest::newRow("none") << QByteArray() << 0 << OpenError::Damaged;
        // A stated length of 4000 reaches past the page that holds the description, so the header
        // counts as damaged.
        QTest::newRow("runs past the page")
            << QByteArray("\x04\x00\x04\x00\x40\x00\x00\x00", 8) << 4000 << OpenError::Damaged;
        // This row and the next expect Encrypted rather than Damaged, so a layout the reader does
        // not open is kept apart from a broken one.
        QTest::newRow("extensible")
            << QByteArray("\x04\x00\x03\x00\x00\x00\x00\x00", 8) << 8 << OpenError::Encrypted;
        QTest::newRow("unknown version")
            << QByteArray("\x09\x00\x09\x00\x00\x00\x00\x00", 8) << 8 << OpenError::Encrypted;
        // The stated length of 19 covers only the cut-off text after the first eight bytes, so the
        // body is not well-formed XML and the result is Damaged.
        QTest::newRow("agile, not XML")
            << QByteArray("\x04\x00\x04\x00\x40\x00\x00\x00<encryption", 19) << 19
            << OpenError::Damaged;
    }
    void descriptions_that_cannot_be_read() {
        VX_REQUIRE_FIXTURES("mdb");
        QFETCH(QByteArray, description);
        QFETCH(int, stated_length);
        QFETCH(OpenError, error);
        QByteArray file = plain_twin();
        // A non-zero value in the header's key field, written through the mask by
        // patch_plain_header, marks the file as encrypted, so the reader goes on to parse the
        // description.
        QByteArray key(4, '\0');
        vx::jet::test::put_u32(key, 0, 0x12345678);
        vx::jet::test::patch_plain_header(file, 0x3E, key);
        // The stated length is written as a plain 16-bit value. replace then overwrites
        // description.size() bytes in place, so the file keeps its size; for the empty row only
        // the length 0 is written.
        vx::jet::test::put_u16(file, 0x299, std::uint16_t(stated_length));
        file.replace(0x29B, description.size(), description);
        OpenError got = OpenError::None;
        QString message;
        QVERIFY(!Database::open_bytes(file, kPassword, &got, &message));
        QCOMPARE(got, error);
        // Every refusal, whichever error it carries, must come with a non-empty message.
        QVERIFY(!message.isEmpty());
    }

    // Databases that Access encrypted, from the test data of other projects.
    void samples_open_with_their_password_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("rows");
        const QStringList foo{"1|foo"};
        QTest::newRow("RC4 CryptoAPI 40 bits") << "db2007-oldenc.accdb"
                                               << "Test123"
                                               << "Table1" << foo;
        QTest::newRow("agile SHA-1") << "db2007-enc.accdb"
                                     << "Test123"
                                     << "Table1" << foo;
        QTest::newRow("agile SHA-512")
            << "db2013-enc.accdb"
            << "1234"
            << "Customers" << QStringList{"1|Test", "2|Test2", "3|a", "4|", "5|c", "6|d", "7|f"};
        // This row and the two after it list no rows, so only opening the file, finding the table
        // and reading it are checked.
        QTest::newRow("AES without key stretching") << "db-nonstandard.accdb"
                                                    << "password"
                                                    << "Table_One" << QStringList();
        QTest::newRow("RC4 CryptoAPI 128 bits") << "office_crypto_4_2.accdb"
                                                << "password"
                                                << "Table1" << QStringList();
        QTest::newRow("agile, Access 2010") << "office_crypto_4_4.accdb"
                                            << "password"
                                            << "Table1" << QStringList();
    }
    void samples_open_with_their_password() {
        VX_REQUIRE_FIXTURES("accdb");
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, table);
        QFETCH(QStringList, rows);
        const QByteArray bytes = read_sample(file);
        // A sample that is not present gives an empty array, and the case is skipped rather than
        // failed.
        if (bytes.isEmpty())
            QSKIP("sample missing (tests/services/jet/ace_samples/get_samples.sh)");
        OpenError error = OpenError::None;
        QString message;
        auto db = Database::open_bytes(bytes, password, &error, &message);
        QVERIFY2(db, qPrintable(message));
        QVERIFY(db->user_tables().contains(table));
        QStringList got;
        QVERIFY(db->read_rows(
            table,
            [&](std::vector<vx::Value>& row) {
                QStringList fields;
                for (const vx::Value& v : row)
                    fields << vx::value_to_text(v);
                got << fields.join(u'|');
                return true;
            },
            &message));
        // Rows are compared only when the data row lists them.
        if (!rows.isEmpty()) QCOMPARE(got, rows);

        // Files written by Access must also refuse both a wrong password and an empty one as
        // WrongPassword.
        QVERIFY(!Database::open_bytes(bytes, QStringLiteral("WrongPassword"), &error, &message));
        QCOMPARE(error, OpenError::WrongPassword);
        QVERIFY(!Database::open_bytes(bytes, QString(), &error, &message));
        QCOMPARE(error, OpenError::WrongPassword);
    }
};

QTEST_GUILESS_MAIN(TestAceEncryption)
#include "test_ace_encryption.moc"
