// Changes in databases that Access itself made: the checker accepts them as they are, and
// new and dropped tables leave them consistent and readable by every reader.

#include "readers.h"
#include "services/jet/write/consistency_check.h"
#include "services/jet/write/jet_writer.h"
#include "support/fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vx::jet::ExecError;
using vx::jet::ExecErrorKind;
using vx::jet::WriteSession;
using vx::test::read_all;

namespace {

// Copies a fixture from the mdb folder into the temporary directory and gives the owner read and
// write rights on the copy, so a commit can replace it while the fixture stays untouched. Returns
// the copy's path.
QString copy_fixture(const QTemporaryDir& dir, const QString& name) {
    const QString target = dir.path() + QLatin1Char('/') + name;
    QFile::copy(vx::test::fixture_path(QStringLiteral("mdb/") + name), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Adds one data row per listed fixture, named after the file, so a failure report names the
// database that broke. The password-protected and Access 97 fixtures are handled in
// refuses_wrong_password_and_access97 instead.
void add_jet4_files() {
    QTest::addColumn<QString>("file");
    for (const char* f :
         {"V2000_no-password.mdb", "V2003_no-password.mdb", "testV2000.mdb", "testV2003.mdb",
          "test2V2000.mdb", "test2V2003.mdb", "testUnicodeCompV2003.mdb", "compIndexTestV2000.mdb",
          "bigIndexTestV2000.mdb", "indexTestV2000.mdb", "overflowTestV2000.mdb",
          "delTestV2000.mdb", "delColTestV2000.mdb", "fixedTextTestV2000.mdb",
          "fixedNumericTestV2000.mdb", "testIndexPropertiesV2000.mdb", "testPromotionV2000.mdb",
          "adox_jet4.mdb", "emptyJet4.mdb"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

} // namespace

// What the check finds, one problem a line.
QString problems_in(const QByteArray& file) {
    // Returns an empty string when the check finds nothing. Comparing against QString() therefore
    // prints every finding when a comparison fails.
    return vx::jet::write::check_database(file).join(QLatin1Char('\n'));
}

class TestAccessFiles : public QObject {
    Q_OBJECT
private slots:
    void changes_keep_access_files_consistent_data() { add_jet4_files(); }
    void changes_keep_access_files_consistent();
    void refuses_other_sort_orders();
    void refuses_wrong_password_and_access97();
};

// Each fixture is checked before any change, so a later finding must come from the writer. One
// table is dropped, a new one is created and filled, and after the commit every reader that is
// present must list the same tables and rows.
void TestAccessFiles::changes_keep_access_files_consistent() {
    VX_REQUIRE_FIXTURES("mdb");
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = copy_fixture(dir, file);
    // Access's own file passes the check as it is, so a finding after the change is ours.
    const QByteArray before = read_all(path);
    QCOMPARE(problems_in(before), QString());

    QStringList tables = vx::test::tables_by_our_reader(path);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY2(s, qPrintable(error));
    ExecError e{};
    // Tries each table in turn until one drop succeeds. Refused drops must be Unsupported. Because
    // removeAll changes the list being iterated, the loop must break right after it. If no table
    // can be dropped, as in an empty database, nothing is removed.
    for (const QString& t : tables) {
        if (s->execute(QStringLiteral("DROP TABLE [%1]").arg(t), &e)) {
            tables.removeAll(t);
            break;
        }
        QCOMPARE(e.kind, ExecErrorKind::Unsupported); // related to another table
    }
    // The Chinese table and column names test non-ASCII names. The new table has a unique,
    // non-null text key and two rows.
    for (const QString& st :
         {QStringLiteral("CREATE TABLE [导出]"),
          QStringLiteral("ALTER TABLE [导出] ADD [键] VARCHAR(20) NOT NULL UNIQUE"),
          QStringLiteral("ALTER TABLE [导出] ADD [值] REAL"),
          QStringLiteral("INSERT INTO [导出] ([键], [值]) VALUES('甲', 1)"),
          QStringLiteral("INSERT INTO [导出] ([键], [值]) VALUES('乙', -2.5)")})
        QVERIFY2(s->execute(st, &e), qPrintable(st + " -> " + e.message));
    QVERIFY2(s->commit(&error), qPrintable(error));
    tables.append(QStringLiteral("导出"));

    QCOMPARE(problems_in(read_all(path)), QString());
    // The readers' lists are compared against this sorted copy of the expected tables.
    QStringList want = tables;
    want.sort();
    QCOMPARE(vx::test::tables_by_our_reader(path), want);
    // The same text is expected from all three readers: a tab between columns, a newline between
    // rows.
    QCOMPARE(vx::test::rows_by_our_reader(path, QStringLiteral("导出")),
             QStringLiteral("乙\t-2.5\n甲\t1"));
    // The outside readers are optional; when one is missing, its checks are skipped.
    if (vx::test::mdbtools_present()) {
        QCOMPARE(vx::test::tables_by_mdbtools(path), want);
        QCOMPARE(vx::test::rows_by_mdbtools(path, QStringLiteral("导出")),
                 QStringLiteral("乙\t-2.5\n甲\t1"));
    }
    if (vx::test::mdb_reader_present()) {
        QCOMPARE(vx::test::tables_by_mdb_reader(path), want);
        QCOMPARE(vx::test::rows_by_mdb_reader(path, QStringLiteral("导出")),
                 QStringLiteral("乙\t-2.5\n甲\t1"));
    }
}

void TestAccessFiles::refuses_other_sort_orders() {
    // The empty database with its catalog's Name column switched to Chinese stroke order
    // (locale 2052, sort id 2): readable, but not writable.
    QByteArray image = vx::jet::temp_mdb_image();
    // The original bytes must be found at name_column + 11 before they are replaced, so a change
    // in the image's layout fails the test instead of patching the wrong bytes.
    const QByteArray general("\x09\x04\x00\x00", 4);
    const qsizetype name_column =
        image.indexOf(QByteArray("\x0a\x59\x06\x00\x00\x02\x00", 7), 2 * 4096);
    QVERIFY(name_column > 0 && image.mid(name_column + 11, 4) == general);
    image.replace(name_column + 11, 4, QByteArray("\x04\x08\x02\x00", 4));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/stroke.mdb");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();

    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY2(s, qPrintable(error));
    ExecError e{};
    QVERIFY(!s->execute(QStringLiteral("CREATE TABLE [t]"), &e));
    QCOMPARE(e.kind, ExecErrorKind::Unsupported);
    QVERIFY2(e.message.contains(QStringLiteral("排序")), qPrintable(e.message));
    // The commit still succeeds, but the file must be byte for byte the patched image: the refused
    // statement left nothing to write.
    QVERIFY(s->commit(&error));
    QCOMPARE(read_all(path), image);
}

void TestAccessFiles::refuses_wrong_password_and_access97() {
    VX_REQUIRE_FIXTURES("mdb");
    QTemporaryDir dir;
    const QString path = copy_fixture(dir, QStringLiteral("V2000_with-password.mdb"));
    QString error;
    QVERIFY(!WriteSession::open(path, QStringLiteral("wrong"), &error));
    // The error must not be empty, yet it may contain neither the word password nor the password
    // that was tried.
    QVERIFY(!error.contains(QStringLiteral("password")) &&
            !error.contains(QStringLiteral("wrong")));
    QVERIFY(!error.isEmpty());
    auto s = WriteSession::open(path, QStringLiteral("password"), &error);
    QVERIFY2(s, qPrintable(error));

    // Access 97 files are read, not written.
    const QString jet3 = copy_fixture(dir, QStringLiteral("testV1997.mdb"));
    // Opening the Access 97 copy must fail, with a message that names Jet 4.
    QVERIFY(!WriteSession::open(jet3, QString(), &error));
    QVERIFY2(error.contains(QStringLiteral("Jet 4")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestAccessFiles)
#include "test_access_files.moc"
