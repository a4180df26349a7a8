// The built-in "Excel.Application" server, driven through AutomationObject as an export
// drives it.

#include "services/automation/excel_book_model.h"
#include "services/automation/excel_server.h"
#include "services/automation/export_folder.h"
#include "services/automation/spreadsheet_opener.h"
#include "services/workbook/workbook.h"
#include "support/recording_opener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;

namespace {

// The tests create and attach the server under this ProgID, which init registers again before each
// test.
const QString kProgId = QStringLiteral("Excel.Application");

// Reads a range's Address property as text, so the tests can compare the absolute form with $
// signs, such as "$A$1".
QString address(const AutomationObject& range) {
    return range.get_text(QStringLiteral("Address"));
}

// Asks an object for its Range property with the given arguments: one address string, or two
// corners given as strings or as range dispatches. A refused request yields an empty
// AutomationObject, which the tests check with is_empty.
AutomationObject range(const AutomationObject& cells, const QVariantList& args) {
    return cells.get_object(QStringLiteral("Range"), args);
}

} // namespace

// Each slot runs after init, so every test gets a fresh RecordingOpener and a server registered
// with it. documents_ lives as long as the test object, and exported workbooks are written there.
class TestExcelServer : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every test function. Replacing opener_ and registering again keeps
    // one test's has_application setting or opened list from reaching the next.
    void init();
    void create_needs_a_spreadsheet_application();
    void ranges_by_address_and_by_corners_data();
    void ranges_by_address_and_by_corners();
    void cells_exist_only_after_a_workbook_is_added();
    void number_format_and_value_cover_the_range();
    void paste_follows_the_cell_format();
    void attach_running_finds_the_latest_live_instance();
    void presented_workbook_is_written_and_opened_once();
    void export_file_names_data();
    void export_file_names();
    void desktop_opener_needs_an_xlsx_association_data();
    void desktop_opener_needs_an_xlsx_association();

private:
    // Creates the application, then adds one workbook, the order that Cells needs. Returns an
    // empty object when create fails.
    AutomationObject new_cells(AutomationObject& app);
    // Stands in for the desktop opener: tests set has_application and read opened, the list of
    // paths handed to it.
    std::shared_ptr<test::RecordingOpener> opener_;
    // Folder the server writes presented workbooks into; QTemporaryDir removes it with its
    // contents when the test object is destroyed.
    QTemporaryDir documents_;
};

void TestExcelServer::init() {
    opener_ = std::make_shared<test::RecordingOpener>();
    register_excel_server(opener_, documents_.path());
}

AutomationObject TestExcelServer::new_cells(AutomationObject& app) {
    // Returns empty before touching Workbooks, since a failed create leaves app empty and every
    // later call would act on nothing.
    if (!app.create(kProgId)) return {};
    // Workbooks.Add(1) must come before Cells, which stays empty until a workbook exists.
    app.get_object(QStringLiteral("Workbooks")).call_method(QStringLiteral("Add"), {1});
    return app.get_object(QStringLiteral("Cells"));
}

void TestExcelServer::create_needs_a_spreadsheet_application() {
    // With no spreadsheet application reported by the opener, create must refuse and leave app
    // empty.
    opener_->has_application = false;
    AutomationObject app;
    QVERIFY(!app.create(kProgId));
    QVERIFY(app.is_empty());
    // The same object can create once the opener reports an application; the refused create left
    // nothing to reset.
    opener_->has_application = true;
    QVERIFY(app.create(kProgId));
}

void TestExcelServer::ranges_by_address_and_by_corners_data() {
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected"); // empty = refused
    QTest::newRow("one cell") << QVariantList{"A1"} << "$A$1";
    QTest::newRow("column block") << QVariantList{"C1:C6"} << "$C$1:$C$6";
    // Addresses come back with the top-left corner first, so C6:A1 reads $A$1:$C$6.
    QTest::newRow("corners reversed") << QVariantList{"C6:A1"} << "$A$1:$C$6";
    QTest::newRow("two addresses") << QVariantList{"B2", "D4"} << "$B$2:$D$4";
    // Column 27 is AA: after Z the letters carry over, as in base 26 without a zero digit.
    QTest::newRow("column 27") << QVariantList{"AA1"} << "$AA$1";
    QTest::newRow("not an address") << QVariantList{"hello"} << "";
    // Row 1048577 is one past the last row, so the whole range is refused rather than clipped.
    QTest::newRow("past the last row") << QVariantList{"A1:A1048577"} << "";
    QTest::newRow("three parts") << QVariantList{"A1:B2:C3"} << "";
}

void TestExcelServer::ranges_by_address_and_by_corners() {
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    AutomationObject app;
    const AutomationObject cells = new_cells(app);
    const AutomationObject r = range(cells, args);
    // The range must be empty exactly when the row expects refusal; only a real range has its
    // Address read.
    QCOMPARE(r.is_empty(), expected.isEmpty());
    if (!expected.isEmpty()) QCOMPARE(address(r), expected);
}

void TestExcelServer::cells_exist_only_after_a_workbook_is_added() {
    AutomationObject app;
    QVERIFY(app.create(kProgId));
    // Before Workbooks.Add the application hands out no Cells object.
    QVERIFY(app.get_object(QStringLiteral("Cells")).is_empty());
    const AutomationObject cells = new_cells(app);
    QVERIFY(!cells.is_empty());
    // A range of range objects, and addresses inside a range counting from its corner.
    const AutomationObject block = range(cells, {"B2:D4"});
    // Addresses inside a range count from its top-left corner: A1 of B2:D4 is B2.
    QCOMPARE(address(range(block, {"A1"})), QStringLiteral("$B$2"));
    // Cells(2, 3) counts from B2: row 2 + 2 - 1 = 3, and column B (2) + 3 - 1 = 4, which is D, so
    // $D$3.
    QCOMPARE(address(block.get_object(QStringLiteral("Cells"), {2, 3})), QStringLiteral("$D$3"));
    const AutomationObject corner1 = range(cells, {"E5"});
    const AutomationObject corner2 = range(cells, {"B9"});
    // Two range dispatches act as corners. E5 and B9 span rows 5 to 9 and columns B to E, sorted
    // along each axis into $B$5:$E$9.
    QCOMPARE(address(range(cells, {QVariant::fromValue(corner1.dispatch()),
                                   QVariant::fromValue(corner2.dispatch())})),
             QStringLiteral("$B$5:$E$9"));
}

void TestExcelServer::number_format_and_value_cover_the_range() {
    AutomationObject app;
    const AutomationObject cells = new_cells(app);
    AutomationObject col = range(cells, {"A1:A6"});
    // Setting NumberFormat on A1:A6 reaches each cell; "@" is the text format.
    QVERIFY(col.set_property(QStringLiteral("NumberFormat"), QStringLiteral("@")));
    // A6, the last cell of the range, took the format, while A7 just outside keeps General.
    QCOMPARE(range(cells, {"A6"}).get_text(QStringLiteral("NumberFormat")), QStringLiteral("@"));
    QCOMPARE(range(cells, {"A7"}).get_text(QStringLiteral("NumberFormat")),
             QStringLiteral("General"));

    AutomationObject title = range(cells, {"B1"});
    // A Value of non-ASCII text reads back unchanged.
    QVERIFY(title.set_property(QStringLiteral("Value"), QStringLiteral("金额")));
    QCOMPARE(title.get_value(QStringLiteral("Value")), QVariant(QStringLiteral("金额")));
    AutomationObject block = range(cells, {"C1:D2"});
    // One value written to a block fills each cell; D2, its far corner, reads 2.5.
    QVERIFY(block.set_property(QStringLiteral("Value"), 2.5));
    QCOMPARE(range(cells, {"D2"}).get_value(QStringLiteral("Value")), QVariant(2.5));
    // An unknown member, and a read-only one written, fail without effect.
    QVERIFY(!block.set_property(QStringLiteral("Address"), QStringLiteral("A1")));
    QVERIFY(!block.call_method(QStringLiteral("Explode")));
}

void TestExcelServer::paste_follows_the_cell_format() {
    AutomationObject app;
    const AutomationObject cells = new_cells(app);
    // Column A rows 1 to 3 are text-formatted, so pasted cells in A keep their text, while columns
    // B and C stay General and have their numbers parsed.
    range(cells, {"A1:A3"}).set_property(QStringLiteral("NumberFormat"), QStringLiteral("@"));

    // A block of 2 rows and 3 columns pasted at A2 lands in A2:C3, with its cells listed in row
    // order.
    auto block = std::make_shared<PasteBlock>();
    block->rows = 2;
    block->columns = 3;
    block->cells = {QStringLiteral("007"), QStringLiteral(" 12.5 "), QString(),
                    QStringLiteral("x"),   QStringLiteral("abc"),    QStringLiteral("１２")};
    AutomationObject a2 = range(cells, {"A2"});
    // PasteSpecial takes the block as its one argument, wrapped as a PasteBlockPtr in a QVariant.
    QVERIFY(a2.call_method(QStringLiteral("PasteSpecial"),
                           {QVariant::fromValue(PasteBlockPtr(block))}));

    // Reads the Value of one sheet cell by its address.
    auto value = [&](const char* at) {
        return range(cells, {at}).get_value(QStringLiteral("Value"));
    };
    QCOMPARE(value("A2"), QVariant(QStringLiteral("007"))); // text format keeps leading zeros
    // B2 is General, so " 12.5 " is trimmed and stored as the number 12.5.
    QCOMPARE(value("B2"), QVariant(12.5));
    QVERIFY(!value("C2").isValid()); // empty stays empty, not " "
    QCOMPARE(value("A3"), QVariant(QStringLiteral("x")));
    // Text that is no number stays text even in a General cell.
    QCOMPARE(value("B3"), QVariant(QStringLiteral("abc")));
    // Full-width digits in C3 are read as the number 12.
    QCOMPARE(value("C3"), QVariant(12.0));

    // Without cells to paste there is nothing to take them from.
    QVERIFY(!a2.call_method(QStringLiteral("PasteSpecial")));
    // A block that runs past the last row is refused whole.
    QVERIFY(!range(cells, {"A1048576"})
                 .call_method(QStringLiteral("PasteSpecial"),
                              {QVariant::fromValue(PasteBlockPtr(block))}));
}

void TestExcelServer::attach_running_finds_the_latest_live_instance() {
    AutomationObject first, second, found;
    QVERIFY(first.create(kProgId));
    QVERIFY(second.create(kProgId));
    // With two instances live, attach_running returns the second, the one created last.
    QVERIFY(found.attach_running(kProgId));
    QCOMPARE(found.dispatch(), second.dispatch());

    // After Quit the second instance no longer counts, so attaching falls back to the first.
    QVERIFY(second.call_method(QStringLiteral("Quit")));
    QVERIFY(found.attach_running(kProgId));
    QCOMPARE(found.dispatch(), first.dispatch());

    first.call_method(QStringLiteral("Quit"));
    AutomationObject none;
    // With both instances quit, attaching finds none.
    QVERIFY(!none.attach_running(kProgId));
}

void TestExcelServer::presented_workbook_is_written_and_opened_once() {
    AutomationObject app;
    const AutomationObject cells = new_cells(app);
    // A1 is text-formatted, so its value is stored as text; B2 stays General and keeps 42 a
    // number.
    range(cells, {"A1:A2"}).set_property(QStringLiteral("NumberFormat"), QStringLiteral("@"));
    range(cells, {"A1"}).set_property(QStringLiteral("Value"), QStringLiteral("编号"));
    range(cells, {"B2"}).set_property(QStringLiteral("Value"), 42);

    QString error;
    // Writes the added workbook to a file and hands it to the opener; error carries the reason if
    // this fails.
    QVERIFY2(present_new_workbooks(app, QStringLiteral("成绩"), &error), qPrintable(error));
    QCOMPARE(opener_->opened.size(), 1);
    const QString path = opener_->opened.front();
    // The file lies in documents_ and is named after the title, then a space and the time stamp
    // that export_file_names checks.
    QVERIFY2(path.startsWith(documents_.path() + QStringLiteral("/成绩 ")), qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral(".xlsx")));
    // last_presented_workbook reports the same path that was opened.
    QCOMPARE(last_presented_workbook(app), path);

    wb::OpenError open_error = wb::OpenError::None;
    QString message;
    // Reads the written file back with the workbook reader, to check both cell contents and their
    // types.
    const auto book = wb::Workbook::open(path, &open_error, &message);
    QVERIFY2(book, qPrintable(message));
    const wb::Sheet& sheet = book->sheet(0);
    // Sheet cells are 0-based here: (0,0) is A1 and (1,1) is B2. A1 kept its text type, and B2 is
    // a real number.
    QCOMPARE(sheet.cell(0, 0), Value::text(QStringLiteral("编号")));
    QCOMPARE(sheet.cell(1, 1), Value::real(42));

    // Already handed over: a second call writes nothing new.
    QVERIFY(present_new_workbooks(app, QStringLiteral("成绩"), &error));
    // Still one opened path: the second call neither wrote nor opened a file.
    QCOMPARE(opener_->opened.size(), 1);
    QFile::remove(path);
}

// Named after the table and the time, with signs other desktops refuse replaced, and
// never over an earlier export.
void TestExcelServer::export_file_names_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("earlier_files");
    QTest::addColumn<QString>("name");
    QTest::newRow("table name") << "成绩" << 0 << "成绩 2026-03-09 08.05.07.xlsx";
    // Each of / : * ? becomes _, so "a/b:c*?" becomes "a_b_c__".
    QTest::newRow("refused signs") << "a/b:c*?" << 0 << "a_b_c__ 2026-03-09 08.05.07.xlsx";
    // A leading dot is dropped, so the file is not hidden.
    QTest::newRow("hidden-file dot") << ".x" << 0 << "x 2026-03-09 08.05.07.xlsx";
    // A title of blanks only falls back to a fixed default word.
    QTest::newRow("no name") << " " << 0 << "导出 2026-03-09 08.05.07.xlsx";
    // When the name is taken, " (2)" goes before .xlsx; with two files taken, " (3)".
    QTest::newRow("same second") << "成绩" << 1 << "成绩 2026-03-09 08.05.07 (2).xlsx";
    QTest::newRow("third") << "成绩" << 2 << "成绩 2026-03-09 08.05.07 (3).xlsx";
}

void TestExcelServer::export_file_names() {
    QFETCH(QString, title);
    QFETCH(int, earlier_files);
    QFETCH(QString, name);
    QTemporaryDir folder;
    // One fixed time, so each call in a row yields the same base name.
    const QDateTime when(QDate(2026, 3, 9), QTime(8, 5, 7));
    // Creates each earlier file under the name unused_export_path picks, so the final call must
    // step past all of them.
    for (int i = 0; i < earlier_files; ++i) {
        QFile earlier(unused_export_path(folder.path(), title, when));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
    }
    QCOMPARE(unused_export_path(folder.path(), title, when), folder.filePath(name));
}

void TestExcelServer::desktop_opener_needs_an_xlsx_association_data() {
    QTest::addColumn<bool>("with_tools");
    QTest::addColumn<QByteArray>("association");
    QTest::addColumn<bool>("available");
    // Without xdg tools on PATH the opener is unavailable, and with them it is unavailable while
    // xdg-mime reports no application for .xlsx.
    QTest::newRow("no xdg tools") << false << QByteArray() << false;
    QTest::newRow("no association") << true << QByteArray() << false;
    QTest::newRow("associated") << true << QByteArray("calc.desktop") << true;
}

// Stand-in xdg-mime and xdg-open on PATH; nothing is ever opened.
void TestExcelServer::desktop_opener_needs_an_xlsx_association() {
    QFETCH(bool, with_tools);
    QFETCH(QByteArray, association);
    QTemporaryDir bin;
    if (with_tools) {
        // Writes a shell script for each tool into the temporary bin folder.
        for (const char* name : {"xdg-mime", "xdg-open"}) {
            QFile script(bin.filePath(QString::fromLatin1(name)));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n");
            // Only xdg-mime, and only in the associated row, prints the desktop file name, and
            // only when its third argument is the .xlsx MIME type.
            if (qstrcmp(name, "xdg-mime") == 0 && !association.isEmpty())
                script.write(
                    "[ \"$3\" = application/vnd.openxmlformats-officedocument.spreadsheetml.sheet "
                    "] && echo " +
                    association + "\n");
            script.close();
            // Owner read and execute, so the shell can run the script from PATH.
            script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    const QByteArray saved_path = qgetenv("PATH");
    // PATH points only at the temporary folder while available() runs, and is restored before the
    // check so later tests see the usual tools.
    qputenv("PATH", bin.path().toLocal8Bit());
    const bool available = desktop_spreadsheet_opener()->available();
    qputenv("PATH", saved_path);
    QTEST(available, "available");
}

QTEST_GUILESS_MAIN(TestExcelServer)
#include "test_excel_server.moc"
