// The Excel components over the workbook engine: the wizard's calls, in its order, and the
// shutdown calls, which must be harmless on components that hold nothing.
#include "services/automation/excel_components.h"
#include "support/xlsx_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vx;

class TestExcelComponents : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString book;

private slots:
    void initTestCase() {
        book = dir.filePath(QStringLiteral("班级.xlsx"));
        const test::SheetRows first = {
            {"姓名", 2024, 1234567.891, 0.1 + 0.2, 1e15, true,
             QDateTime(QDate(2024, 3, 1), QTime())},
            {"张三", 90},
            {"李四", 85.5},
        };
        QVERIFY(test::write_workbook(book, {{"一班", first}, {"二班", {{"x"}}}, {"三班", {}}}));
    }

    void wizard_reads_sheets_and_header() {
        ExcelApplication app;
        ExcelWorkbook wb;
        QVERIFY(app.start());
        QVERIFY(wb.attach(app));
        QVERIFY2(wb.open_file(book), qPrintable(wb.last_error()));
        wb.activate();
        app.set_visible(false);
        wb.set_sheet_index(1);
        QCOMPARE(wb.sheet_name(), QStringLiteral("一班"));
        QCOMPARE(wb.sheet_count(), 3);
        wb.set_sheet_index(3);
        QCOMPARE(wb.sheet_name(), QStringLiteral("三班"));
        wb.set_sheet_index(4); // no such sheet: the current one stays
        QCOMPARE(wb.sheet_name(), QStringLiteral("三班"));

        wb.set_sheet_index(1);
        wb.activate_sheet();
        const QStringList expected{"姓名", "2024", "1234567.891", "0.3", "1E+15", "TRUE"};
        const QStringList addresses{"A1", "B1", "C1", "D1", "E1", "F1"};
        for (int i = 0; i < addresses.size(); ++i) {
            wb.set_range_start(addresses[i]);
            wb.set_range_end(addresses[i]);
            QCOMPARE(wb.cell_text(), expected[i]);
        }
        wb.set_range_start(QStringLiteral("H1")); // beyond the header: empty
        QCOMPARE(wb.cell_text(), QString());
        // Opening read the header rows alone; a cell below them reads its sheet then.
        wb.set_range_start(QStringLiteral("B3"));
        QCOMPARE(wb.cell_text(), QStringLiteral("85.5"));
        wb.set_range_start(QStringLiteral("A2"));
        QCOMPARE(wb.cell_text(), QStringLiteral("张三"));
        wb.set_range_start(QStringLiteral("not an address"));
        QCOMPARE(wb.cell_text(), QString());

        wb.close_all();
        QCOMPARE(wb.sheet_count(), 0);
        QCOMPARE(wb.sheet_name(), QString());
        wb.release();
        app.quit();
        app.release();
        QVERIFY(!app.is_running());
    }

    void failures_and_empty_components() {
        ExcelApplication app;
        ExcelWorkbook wb;
        // Shutdown steps on components that never started do nothing.
        wb.close_all();
        wb.release();
        app.quit();
        app.release();
        QVERIFY(!wb.attach(app)); // not started
        QVERIFY(!wb.open_file(book));
        QCOMPARE(wb.cell_text(), QString());

        QVERIFY(app.start());
        QVERIFY(wb.attach(app));
        QCOMPARE(wb.sheet_count(), 1); // the blank workbook
        QVERIFY(!wb.open_file(dir.filePath(QStringLiteral("missing.xls"))));
        QVERIFY(!wb.last_error().isEmpty());
        QCOMPARE(wb.sheet_count(), 1);
        QVERIFY(wb.open_file(book));
        app.quit(); // quitting closes what the instance held
        QCOMPARE(wb.sheet_count(), 0);
        QVERIFY(!wb.open_file(book));
        wb.close_all();
        wb.release();
        app.release();
    }
};

QTEST_GUILESS_MAIN(TestExcelComponents)
#include "test_excel_components.moc"
