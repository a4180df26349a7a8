// Access 2007-2019 databases: the header versions, the newer column types (large number,
// attachment, multi-value, calculated, extended date/time), the samples read as mdb-reader
// reads them, and what stays refused (the encrypted ones: test_ace_encryption).

#include "crafted_file.h"
#include "services/jet/jet_database.h"
#include "services/jet/write/jet_writer.h"

#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vx::jet;
using vx::jet::test::patch_plain_header;
using vx::jet::test::put_u32;

namespace {

// A missing file gives an empty array rather than an error; open_sample then gets no database and
// the test fails at QVERIFY.
QByteArray read_sample(const QString& name) {
    QFile f(vx::test::fixture_path(QStringLiteral("accdb/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Jet 4 file dressed as a newer version: the pages are the same.
QByteArray as_ace(QByteArray file, int version) {
    // The file is taken by value, so the caller's bytes stay Jet 4. header_versions relies on this
    // when it opens jet4 again as the reference.
    std::memcpy(file.data() + 4, "Standard ACE DB", 15);
    file[0x14] = char(version);
    return file;
}

// A value as the oracle script prints it.
QString plain(const vx::Value& v) {
    // Null becomes an empty field and booleans become 0 or 1. Floating values use Qt's shortest
    // round-trip digits, dates are cut to whole seconds, and every other kind goes through
    // value_to_text.
    switch (v.kind()) {
    case vx::Value::Kind::Null:
        return {};
    case vx::Value::Kind::Bool:
        return v.as_bool() ? "1" : "0";
    case vx::Value::Kind::Single:
        return QString::number(v.as_single(), 'g', QLocale::FloatingPointShortest);
    case vx::Value::Kind::Double:
        return QString::number(v.as_double(), 'g', QLocale::FloatingPointShortest);
    case vx::Value::Kind::DateTime: {
        const vx::DateTime& d = v.as_datetime();
        // Any fraction of a second is dropped. The extended date/time row therefore expects
        // 12:45:00 in the columns formatted here, while the text column keeps its own seven-digit
        // fraction.
        return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                                 d.minute, d.second);
    }
    default:
        return vx::value_to_text(v);
    }
}

QStringList our_rows(const Database& db, const QString& table) {
    QStringList rows;
    QString error;
    const bool ok = db.read_rows(
        table,
        [&](std::vector<vx::Value>& r) {
            QStringList fields;
            for (const vx::Value& v : r)
                fields << plain(v);
            // Fields are joined by tabs, so each row matches one line of the oracle's output.
            // Empty fields keep their tabs; for example, the empty extended date/time row is
            // "5\trow5\t\t\t\t".
            rows << fields.join(u'\t');
            return true;
        },
        &error);
    // A failed read is added as a last row, so the comparison shows the error text.
    if (!ok) rows << QStringLiteral("error: ") + error;
    return rows;
}

std::unique_ptr<Database> open_sample(const QString& name, OpenError* error = nullptr) {
    OpenError e;
    QString message;
    auto db = Database::open_bytes(read_sample(name), QString(), &e, &message);
    if (error) *error = e;
    // The warning is printed only when the open fails and the caller passed no error pointer;
    // callers that check the error themselves get no output.
    if (!db && !error) qWarning("%s: %s", qPrintable(name), qPrintable(message));
    return db;
}

} // namespace

class TestAceReader : public QObject {
    Q_OBJECT
private slots:
    // Versions 2 to 6 must open as the Jet 4 original. Version 7, and 1 under the newer signature,
    // are refused as not an Access file.
    void header_versions_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<OpenError>("error");
        for (int v = 2; v <= 6; ++v)
            QTest::newRow(qPrintable(QStringLiteral("version %1").arg(v)))
                << v << false << OpenError::None;
        QTest::newRow("unknown version") << 7 << false << OpenError::NotAccessFile;
        QTest::newRow("Jet 4 number under the newer name")
            << 1 << false << OpenError::NotAccessFile;
        // The key field means Office encryption here, not Jet 4's page encoding: without
        // the description of that encryption the header is damaged.
        QTest::newRow("encrypted") << 3 << true << OpenError::Damaged;
    }
    void header_versions() {
        VX_REQUIRE_FIXTURES("mdb");
        QFETCH(int, version);
        QFETCH(bool, keyed);
        QFETCH(OpenError, error);
        const QByteArray jet4 = vx::jet::test::read_fixture("V2003_no-password.mdb");
        QByteArray file = as_ace(jet4, version);
        // A non-zero key at 0x3E, written through the header mask, makes the relabelled file look
        // encrypted.
        if (keyed) {
            QByteArray key(4, '\0');
            put_u32(key, 0, 0x12345678);
            patch_plain_header(file, 0x3E, key);
        }
        OpenError got = OpenError::None;
        QString message;
        auto ace = Database::open_bytes(file, QString(), &got, &message);
        QCOMPARE(got, error);
        // A refused header must also give no database, not a partly opened one.
        if (error != OpenError::None) {
            QVERIFY(!ace);
            return;
        }
        // Every table of the relabelled file must read row for row as the unchanged Jet 4
        // original.
        auto old = Database::open_bytes(jet4, QString(), nullptr, nullptr);
        QVERIFY(ace && old);
        QVERIFY(!ace->needs_password());
        QCOMPARE(ace->user_tables(), old->user_tables());
        for (const QString& t : old->user_tables())
            QCOMPARE(our_rows(*ace, t), our_rows(*old, t));
    }

    // Writing stays with Jet 4 files.
    void writer_refuses_newer_versions() {
        VX_REQUIRE_FIXTURES("mdb");
        QTemporaryDir dir;
        const QString path = dir.filePath("new.accdb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(as_ace(vx::jet::test::read_fixture("V2003_no-password.mdb"), 5));
        f.close();
        QString error;
        // Opening for writing must fail with exactly this message. The relabelled file holds
        // ordinary Jet 4 pages, so the refusal rests on the header version alone.
        QVERIFY(!WriteSession::open(path, QString(), &error));
        QCOMPARE(error, QString("只能写入 Access 2000-2003 格式（Jet 4）的数据库"));
    }

    void samples_read_as_mdb_reader_reads_them_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        // Each of the two files gives four rows, one per table, followed by the two 2016 samples.
        for (const char* file : {"V2007_test.accdb", "V2010_test.accdb"})
            for (const char* table : {"Table1", "Table2", "Table3", "Table4"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(file, table)))
                    << file << table;
        QTest::newRow("2016 large number") << "V2016_bigint.accdb"
                                           << "Table";
        QTest::newRow("2016 attachments") << "V2016_attachments.accdb"
                                          << "Table1";
    }
    void samples_read_as_mdb_reader_reads_them() {
        VX_REQUIRE_FIXTURES("accdb");
        QFETCH(QString, file);
        QFETCH(QString, table);
        const QString oracle = QStringLiteral(VX_SOURCE_DIR "/tests/oracles");
        // The case is skipped unless both the mdb-reader package and a node executable are found.
        if (!QFile::exists(oracle + "/node_modules/mdb-reader/package.json") ||
            QStandardPaths::findExecutable("node").isEmpty())
            QSKIP("mdb-reader not installed (tests/oracles/install.sh)");
        auto db = open_sample(file);
        QVERIFY(db);
        QProcess node;
        // The oracle reads the same fixture file by its path, while ours was loaded into memory by
        // open_sample.
        node.start("node",
                   {oracle + "/dump_rows.mjs", vx::test::fixture_path("accdb/" + file), table});
        QVERIFY(node.waitForFinished(60000) && node.exitCode() == 0);
        QStringList theirs = QString::fromUtf8(node.readAllStandardOutput()).split(u'\n');
        // This drops the empty string left after the final newline, along with any other empty
        // line.
        theirs.removeAll(QString());
        QCOMPARE(our_rows(*db, table), theirs);
    }

    // Columns mdb-reader does not read (or reads as raw keys), checked against the values
    // the sample files are documented to hold.
    void newer_column_types_data() {
        // Row numbers start at 0, so row 2 is the sample's "row3".
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("multi-value and attachments")
            << "complexDataTestV2007.accdb" << 2
            << "row3\trow3-memo; row3-memo-revised; row3-memo-again\trow3-memo\trow3-memo-again\t"
               "value1; value2; value3; value4\t";
        QTest::newRow("two attachments") << "complexDataTestV2007.accdb" << 1
                                         << "row2\trow2-memo\trow2-memo\trow2-memo\tvalue1; "
                                            "value4\ttest_data.txt; test_data2.txt";
        QTest::newRow("extended date/time and a calculated date")
            << "extDateTestV2019.accdb" << 2
            << "3\trow3\t2021-06-14 12:45:00\t2021-06-14 12:45:00\t6/14/2021 12:45:00.0000000 PM\t"
               "2021-06-14 12:45:00";
        // A null extended date/time and a null calculated date both print as empty fields.
        QTest::newRow("empty extended date/time")
            << "extDateTestV2019.accdb" << 4 << "5\trow5\t\t\t\t";
    }
    void newer_column_types() {
        VX_REQUIRE_FIXTURES("accdb");
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(QString, expected);
        auto db = open_sample(file);
        QVERIFY(db);
        // value(row) gives an empty string when the table has fewer rows, so the test fails on the
        // comparison instead of going out of range.
        QCOMPARE(our_rows(*db, "Table1").value(row), expected);
    }

    void calculated_columns() {
        VX_REQUIRE_FIXTURES("accdb");
        auto db = open_sample("calcFieldTestV2010.accdb");
        QVERIFY(db);
        const auto info = db->table("Table1");
        QVERIFY(info);
        QStringList names;
        for (const ColumnInfo& c : info->columns)
            names << c.name;
        // Only the first row is checked. Cells are found by column name through their position in
        // info->columns; an unknown name gives index -1, and value(-1) returns an empty string.
        const QStringList bruce = our_rows(*db, "Table1").value(0).split(u'\t');
        auto cell = [&](const char* column) { return bruce.value(names.indexOf(column)); };
        QCOMPARE(cell("LastFirst"), QString("Wayne, Bruce"));             // text
        QCOMPARE(cell("LastFirstLen"), QString("12"));                    // long
        QCOMPARE(cell("IsRich"), QString("1"));                           // yes/no under Integer
        QCOMPARE(cell("AllNames"), QString("Wayne, Bruce=Wayne, Bruce")); // memo
        QCOMPARE(cell("SalaryTest"), QString("1000000"));                 // currency
        QCOMPARE(cell("DecimalTest"), QString("50.325"));                 // decimal
        // The expected value has more digits than a double can hold, so it must reach plain() as
        // exact text.
        QCOMPARE(cell("BigNumTest"), QString("56505085819.42479129657228018"));
    }
};

// No widgets are created, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAceReader)
#include "test_ace_reader.moc"
