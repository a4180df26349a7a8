// Every .xlsx we write is read back by our reader and by python3-openpyxl; columns marked
// as text keep the "@" format and their digits stay text.

#include "oracle_support.h"
#include "services/workbook/workbook.h"
#include "services/workbook/xlsx_writer.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using vx::wb::Workbook;
using vx::wb::XlsxWriter;

// Each slot writes into its own QTemporaryDir, removed when the slot returns.
class TestXlsxWriter : public QObject {
    Q_OBJECT
private slots:
    void round_trip() {
        QTemporaryDir dir;
        // The file name and sheet name mix CJK characters and a blank, so both must survive into
        // the path and into the workbook.
        const QString path = dir.filePath(QStringLiteral("导出 export.xlsx"));
        XlsxWriter w;
        QString error;
        QVERIFY2(w.open(path, QStringLiteral("数据 表"), &error), qPrintable(error));
        // Columns 1 and 2 are the ones checked below for the "@" format; column 3 is checked only
        // by value.
        w.set_text_columns(1, 2);
        const QStringList titles{QStringLiteral("数量"), QStringLiteral("编号"),
                                 QStringLiteral("备注")};
        for (int c = 0; c < titles.size(); ++c)
            QVERIFY(w.write_text(0, c, titles[c]));
        const int rows = 300;
        for (int r = 1; r <= rows; ++r) {
            // Odd rows give fractions: row 7 writes 3.5, read back at the check on cell(7, 0).
            QVERIFY(w.write_number(r, 0, r * 0.5));
            // Zero-padded to five digits, row 7 gives "00007"; only as text do the leading zeros
            // survive.
            QVERIFY(w.write_text(r, 1, QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0'))));
            // r % 3 is zero on rows 3, 6, …, 300, so those leave column 2 empty (row 6 is read
            // back as null); the "=SUM" text must stay text, not turn into a formula.
            if (r % 3) QVERIFY(w.write_text(r, 2, QStringLiteral("第%1行 =SUM(1,2)").arg(r)));
        }
        // 32767 characters is accepted here, while 32768 is refused in
        // refuses_what_excel_cannot_hold; row 301 makes the row count rows + 2.
        QVERIFY(w.write_text(rows + 1, 3, QString(32767, u'长')));
        QVERIFY2(w.close(&error), qPrintable(error));

        vx::wb::OpenError open_error;
        QString message;
        const auto book = Workbook::open(path, &open_error, &message);
        QVERIFY2(book, qPrintable(message));
        QCOMPARE(book->sheet_count(), 1);
        const vx::wb::Sheet& s = book->sheet(0);
        QCOMPARE(s.name(), QStringLiteral("数据 表"));
        QCOMPARE(s.row_count(), rows + 2);
        QCOMPARE(s.cell(0, 0), vx::Value::text(QStringLiteral("数量")));
        QCOMPARE(s.cell(7, 0), vx::Value::real(3.5));
        QCOMPARE(s.cell(7, 1), vx::Value::text(QStringLiteral("00007")));
        QCOMPARE(s.cell(7, 2), vx::Value::text(QStringLiteral("第7行 =SUM(1,2)")));
        QCOMPARE(s.cell(6, 2), vx::Value::null());
        QCOMPARE(s.cell(rows + 1, 3).as_text().size(), 32767);

        // Our own reader has already passed; only the openpyxl comparison is skipped.
        if (!vx::test::python_has(QStringLiteral("openpyxl")))
            QSKIP("python3-openpyxl is not installed for /usr/bin/python3; the file was not "
                  "checked by it");
        QString oracle_error;
        const QJsonObject got =
            vx::test::run_oracle(QStringLiteral("openpyxl_dump.py"), {path}, &oracle_error);
        // An empty object or one with an "error" key means the script failed.
        QVERIFY2(!got.isEmpty() && !got.contains(QStringLiteral("error")),
                 qPrintable(oracle_error));
        const QJsonArray sheets = got[QStringLiteral("sheets")].toArray();
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0][QStringLiteral("name")].toString(), QStringLiteral("数据 表"));
        int checked = 0;
        // Each entry is read as [row, column, kind, value, format]; the count at the end expects
        // one entry per written cell.
        for (const auto& c : sheets[0][QStringLiteral("cells")].toArray()) {
            const QJsonArray e = c.toArray();
            const int r = e[0].toInt(), col = e[1].toInt();
            const QString kind = e[2].toString(), format = e[4].toString();
            if (col == 1 || col == 2) {
                QCOMPARE(kind, QStringLiteral("text"));
                QCOMPARE(format, QStringLiteral("@"));
            } else if (col == 0 && r > 0) {
                QCOMPARE(kind, QStringLiteral("number"));
                QCOMPARE(e[3].toDouble(), r * 0.5);
                QCOMPARE(format, QStringLiteral("General"));
            }
            // Both readers must agree on every cell: text compared as is, numbers through
            // QString::number so 3.5 reads "3.5" on each side.
            QCOMPARE(s.cell(r, col).kind() == vx::Value::Kind::Text
                         ? s.cell(r, col).as_text()
                         : QString::number(s.cell(r, col).to_double()),
                     kind == u"text" ? e[3].toString() : QString::number(e[3].toDouble()));
            ++checked;
        }
        // 3 titles + 300 numbers + 300 codes (rows * 2) + 200 notes (600 / 3) + 1 long text = 804.
        QCOMPARE(checked, 3 + rows * 2 + rows * 2 / 3 + 1);
    }

    // Text that looks like Excel's _xHHHH_ escapes, and control characters that the
    // library escapes that way, come back as written.
    void escapes_survive() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("e.xlsx"));
        const QStringList texts{QStringLiteral("_x0041_"), QStringLiteral("a_x00e9_b_X_x12_"),
                                QStringLiteral("tab\tbell\x07end"), QStringLiteral("line\nbreak")};
        XlsxWriter w;
        QString error;
        QVERIFY(w.open(path, QStringLiteral("S"), &error));
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY(w.write_text(i, 0, texts[i]));
        QVERIFY(w.close(&error));
        vx::wb::OpenError e;
        const auto book = Workbook::open(path, &e, &error);
        QVERIFY2(book, qPrintable(error));
        // Comparing with Value::text means any escape decoded on read changes the text and fails.
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(book->sheet(0).cell(i, 0), vx::Value::text(texts[i]));
    }

    void refuses_what_excel_cannot_hold() {
        QTemporaryDir dir;
        XlsxWriter w;
        QString error;
        QVERIFY(w.open(dir.filePath(QStringLiteral("a.xlsx")), QStringLiteral("S"), &error));
        QVERIFY(w.write_number(5, 0, 1));
        QVERIFY(!w.write_number(4, 0, 2)); // rows go out in order
        QVERIFY(w.last_error().contains(QStringLiteral("order")));
        QVERIFY(w.write_number(5, 1, 2)); // the same row is still open
        // One character past the 32767 accepted in round_trip.
        QVERIFY(!w.write_text(6, 0, QString(32768, u'x')));
        QVERIFY(!w.last_error().isEmpty());
        // Row and column indexes start at 0, so 1048576 and 16384 are each one past the last row
        // and column Excel holds.
        QVERIFY(!w.write_number(1048576, 0, 1));
        QVERIFY(!w.write_number(7, 16384, 1));
        QVERIFY(!w.write_number(7, 0, std::numeric_limits<double>::infinity()));
        // The refused calls leave the writer usable, and row 7 still follows row 5.
        QVERIFY(w.write_number(7, 0, 3));
        QVERIFY2(w.close(&error), qPrintable(error));
    }

    void refuses_bad_sheet_names_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("bracket") << QStringLiteral("a[1]");
        QTest::newRow("slash") << QStringLiteral("a/b");
        // 32 characters, one more than the 31 Excel allows in a sheet name.
        QTest::newRow("too long") << QString(32, u'表');
        QTest::newRow("apostrophe") << QStringLiteral("'quoted'");
    }
    void refuses_bad_sheet_names() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        XlsxWriter w;
        QString error;
        // A refused open leaves later writes failing and creates no file.
        QVERIFY(!w.open(dir.filePath(QStringLiteral("a.xlsx")), name, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!w.write_text(0, 0, QStringLiteral("x")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.xlsx"))));
    }

    void reports_a_file_it_cannot_write() {
        XlsxWriter w;
        QString error;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no such folder/a.xlsx"));
        // A missing folder may be reported by open or only by close; either way the error text
        // must be set.
        if (w.open(path, QStringLiteral("S"), &error)) {
            QVERIFY(w.write_text(0, 0, QStringLiteral("x")));
            QVERIFY(!w.close(&error));
        }
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "test_xlsx_writer.moc"
