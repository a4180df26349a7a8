// The OpenDocument reader: every value type, repeated and covered cells, text runs, and
// the packages it must refuse.

#include "services/workbook/workbook.h"
#include "sheet_cells.h"

#include <QFile>
#include <QTest>

using vx::Value;
using vx::wb::OpenError;
using vx::wb::Workbook;

namespace {

const QString kOwn = QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures/");

// Fields left out are 0, so date(2024, 3, 1) is midnight.
Value date(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Value::datetime({y, m, d, h, mi, s, ms});
}

} // namespace

class TestOdsReader : public QObject {
    Q_OBJECT
private slots:
    void cells_by_value_type() {
        OpenError error;
        QString message;
        auto book = Workbook::open(kOwn + "ods_types.ods", &error, &message);
        QVERIFY2(book, qPrintable(message));
        QCOMPARE(book->sheet_count(), 2);
        const auto& s = book->sheet(0);
        QCOMPARE(s.name(), QString("成绩"));
        // The million empty rows and thousand empty columns after the data add nothing.
        QCOMPARE(s.row_count(), 7);
        QCOMPARE(s.column_count(), 8);
        QCOMPARE(book->sheet(1).name(), QString("空 表"));
        QCOMPARE(book->sheet(1).row_count(), 0);

        // first_cell_mismatch visits only listed cells, so rows shorter than 8 check their first
        // columns only. A time alone comes back as a date on 1899-12-30.
        const QList<QList<Value>> expected{
            {Value::text("姓名"), Value::text("班级"), Value::text("成绩"), Value::text("日期"),
             Value::text("时间"), Value::text("通过"), Value::text("比例"), Value::text("金额")},
            {Value::text("张三"), Value::real(3), Value::real(92.5), date(2024, 3, 1),
             date(1899, 12, 30, 13, 5, 20), Value::boolean(true), Value::real(0.125),
             Value::real(1234.5)},
            // Spaces of <text:s>, the note left out; a formula error as its text; two
            // paragraphs as two lines; 36 hours run into the next day.
            {Value::text("李  四"), Value::real(-1.5e-7), Value::real(7),
             date(1999, 12, 31, 23, 59, 58, 500), date(1899, 12, 31, 12), Value::boolean(false),
             Value::text("#DIV/0!"), Value::text("第一行\n第二行")},
            {Value::text("合并"), Value(), Value::real(1), Value()},
            {Value::real(5), Value::real(5), Value::real(5), Value()},
            {Value::real(5), Value::real(5), Value::real(5), Value()},
            {Value::real(5), Value::real(5), Value::real(5), Value()},
        };
        const QString mismatch = vx::test::first_cell_mismatch(s, expected);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // For that time-only cell display_text shows just the time.
        QCOMPARE(s.display_text(1, 4), QString("13:05:20"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cut"); // bytes kept; 0 = the whole file
        QTest::addColumn<OpenError>("error");
        // Keeping only 900 bytes cuts the package short.
        QTest::newRow("cut short") << "ods_types.ods" << 900 << OpenError::Damaged;
        QTest::newRow("encrypted") << "ods_encrypted.ods" << 0 << OpenError::Protected;
        QTest::newRow("document type declaration") << "ods_dtd.ods" << 0 << OpenError::Damaged;
        QTest::newRow("repeats past the cell cap")
            << "ods_too_many_cells.ods" << 0 << OpenError::Damaged;
    }
    void refusals() {
        QFETCH(QString, file);
        QFETCH(int, cut);
        QFETCH(OpenError, error);
        QFile f(kOwn + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        // A cut of 0 keeps the whole file.
        if (cut) data.truncate(cut);
        OpenError got = OpenError::None;
        QString message;
        QVERIFY(!Workbook::open_bytes(data, &got, &message));
        QCOMPARE(got, error);
        // Every refusal names the format, so the user knows which reader gave up.
        QVERIFY2(message.contains(u"OpenDocument"), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestOdsReader)
#include "test_ods_reader.moc"
