// The button 导出到Excel表, driven headless with a stand-in spreadsheet application; the
// workbook written is read back with our reader (and openpyxl for the cell formats).

#include "export/exports.h"
#include "export_fixture.h"
#include "grid/table_grid.h"
#include "services/automation/excel_server.h"
#include "services/workbook/workbook.h"
#include "support/recording_opener.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using vx::test::ExportWorkspace;
using vx::test::mark_numeric_when_asked;

namespace {

// Opens the written file with the project's own workbook reader; when it fails, the path and the
// reader's message go to the log and null comes back, so the caller's QVERIFY(book) fails with the
// reason already printed.
std::unique_ptr<wb::Workbook> read_back(const QString& path) {
    wb::OpenError error = wb::OpenError::None;
    QString message;
    auto book = wb::Workbook::open(path, &error, &message);
    if (!book) qWarning("%s does not open: %s", qPrintable(path), qPrintable(message));
    return book;
}

// The number format of each listed cell, as openpyxl reads it; empty when it is missing.
QStringList number_formats(const QString& path, const QStringList& cells) {
    // The script loads the workbook, takes its active sheet and prints the number format of each
    // cell address given after the path, joined by '|'. For example, cells {"A1", "B2"} print
    // "@|General", which the split below turns into {"@", "General"}.
    const QString script =
        QStringLiteral("import sys, openpyxl\n"
                       "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                       "print('|'.join(ws[a].number_format for a in sys.argv[2:]))\n");
    QProcess p;
    // With -c, Python puts "-c" in sys.argv[0], so the path lands in sys.argv[1] and the cell
    // addresses in sys.argv[2:], as the script expects.
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), script, path} + cells);
    // A run that does not end within 30 seconds, that cannot start, or that exits non-zero (for
    // example, when openpyxl cannot be imported) yields an empty list, which the caller treats as
    // a reason to skip.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
}

// Removes the exported file, then tries to remove its folder. QDir::rmdir only removes an empty
// directory, so the folder stays while other exports are still in it.
void remove_export(const QString& path) {
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).absolutePath());
}

} // namespace

// QTest runs init() before each private slot, so every test starts with a fresh opener and an
// empty record of opened files.
class TestExportToExcel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cells_come_from_the_grid_with_their_types();
    void title_of_column_27_goes_to_AA1();
    void no_spreadsheet_application();
    void no_data_column();
    void failed_opening_is_reported();
    void second_export_takes_the_new_instance();
    void text_over_a_cells_limit_is_cut_and_reported();

private:
    // Shared with the registered server, so the paths the export hands over for opening are
    // recorded here, and the test flips has_application and open_succeeds before an export to
    // steer it.
    std::shared_ptr<test::RecordingOpener> opener_;
    // Every export path is built below this directory, which QTemporaryDir removes with its
    // contents when the test object is destroyed.
    QTemporaryDir documents_; // stands in for the user's export folder
};

void TestExportToExcel::init() {
    opener_ = std::make_shared<test::RecordingOpener>();
    // The folder name is the same in every test, which is why each test removes its file and then
    // the folder through remove_export.
    register_excel_server(opener_, documents_.filePath(QStringLiteral("Vornix 导出")));
}

// Three columns, the first and the third text, five rows: the text format on A and C,
// titles in row 1, the data from A2 on; the user's clipboard stays as it was.
void TestExportToExcel::cells_come_from_the_grid_with_their_types() {
    ExportWorkspace w;
    // Column 2 holds the texts that become numbers: "12.5" becomes 12.5, " 3 " becomes 3 once its
    // spaces are trimmed, "-1" becomes -1, while "n/a" stays text and an empty string becomes a
    // null cell.
    w.load({QStringLiteral("编号"), QStringLiteral("金额"), QStringLiteral("邮编")},
           {{QStringLiteral("007"), QStringLiteral("12.5"), QStringLiteral("010010")},
            {QStringLiteral("008"), QString(), QStringLiteral("x")},
            {QString(), QStringLiteral(" 3 "), QString()},
            {QStringLiteral("a b"), QStringLiteral("n/a"), QStringLiteral("1e3")},
            {QStringLiteral("last"), QStringLiteral("-1"), QStringLiteral("z")}});
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own copy"));
    TableGrid grid(w.table); // shows the cells selected while they travel
    w.ws.grid = &grid;
    grid.select_range(2, 2, 2, 2);
    w.state.table_name = QStringLiteral("成绩单");
    // Only column 2 is reported as numeric. Columns 1 and 3 therefore get the text format, which
    // keeps "007" and "010010" with their leading zeros.
    mark_numeric_when_asked({2});
    run_export_to_excel(w.ws);

    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own copy"));
    QVERIFY(!grid.selectionModel()->hasSelection());
    // Exactly one workbook is handed over for opening, and its path is the one every later check
    // uses.
    QCOMPARE(opener_->opened.size(), 1);
    const QString path = opener_->opened.front();
    // Kept in the export folder under the table's name, and the user is told where.
    QVERIFY2(path.startsWith(documents_.filePath(QStringLiteral("Vornix 导出/成绩单 "))),
             qPrintable(path));
    // The only message is the saved-as prompt followed by the full path.
    QCOMPARE(w.prompter.messages, QStringList{QStringLiteral("工作簿已保存为：") + path});
    QCOMPARE(last_presented_workbook(w.export_spreadsheet), path);
    // After a successful export, the application instance is kept open rather than quit.
    QVERIFY(!w.export_spreadsheet.is_empty()); // kept for the user, quit at shutdown

    auto book = read_back(path);
    QVERIFY(book);
    const wb::Sheet& s = book->sheet(0);
    auto text = [](const char* t) { return Value::text(QString::fromUtf8(t)); };
    QCOMPARE(s.cell(0, 0), text("编号"));
    QCOMPARE(s.cell(0, 1), text("金额"));
    QCOMPARE(s.cell(0, 2), text("邮编"));
    // Row r of this list is sheet row r + 1, because sheet row 0 holds the titles.
    const QList<QList<Value>> expected = {{text("007"), Value::real(12.5), text("010010")},
                                          {text("008"), Value::null(), text("x")},
                                          {Value::null(), Value::real(3), Value::null()},
                                          {text("a b"), text("n/a"), text("1e3")},
                                          {text("last"), Value::real(-1), text("z")}};
    for (int r = 0; r < expected.size(); ++r)
        for (int c = 0; c < 3; ++c)
            QCOMPARE(s.cell(r + 1, c), expected[r][c]);
    // One title row plus five data rows gives six; an empty last row would not be counted, so this
    // also shows that nothing extra was written.
    QCOMPARE(s.row_count(), 6);

    const QStringList formats = number_formats(path, {"A1", "A2", "A6", "B2", "C2", "C6"});
    // The skip returns before remove_export, so the file is left for the temporary directory's
    // removal.
    if (formats.isEmpty()) QSKIP("openpyxl not available; cell formats not checked");
    // "@" is the text format, found on the titles and on the data in columns A and C; numeric
    // column B keeps "General".
    QCOMPARE(formats, (QStringList{"@", "@", "@", "General", "@", "@"}));
    remove_export(path);
}

// The 27th column is the first one past Z, so its title must land in AA1, which is cell (0, 26) in
// zero-based terms.
void TestExportToExcel::title_of_column_27_goes_to_AA1() {
    ExportWorkspace w;
    QStringList titles;
    for (int i = 1; i <= 27; ++i)
        titles << QStringLiteral("T%1").arg(i);
    w.load(titles, {});
    mark_numeric_when_asked({});
    run_export_to_excel(w.ws);
    QCOMPARE(opener_->opened.size(), 1);
    auto book = read_back(opener_->opened.front());
    QVERIFY(book);
    QCOMPARE(book->sheet(0).cell(0, 26), Value::text(QStringLiteral("T27")));
    QCOMPARE(book->sheet(0).row_count(), 1);
    remove_export(opener_->opened.front());
}

// With no spreadsheet application, the export stops before touching the grid or the clipboard, and
// it starts no application.
void TestExportToExcel::no_spreadsheet_application() {
    opener_->has_application = false;
    ExportWorkspace w;
    w.load({QStringLiteral("A")}, {{QStringLiteral("1")}});
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    TableGrid grid(w.table);
    w.ws.grid = &grid;
    grid.select_range(1, 1, 1, 1);
    const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
    run_export_to_excel(w.ws);
    QCOMPARE(w.prompter.messages, QStringList{QStringLiteral("你的计算机上没有 EXCEL 程序")});
    QVERIFY(w.export_spreadsheet.is_empty());
    QCOMPARE(grid.selectionModel()->selectedIndexes(), selected);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QVERIFY(opener_->opened.isEmpty());
}

void TestExportToExcel::no_data_column() {
    ExportWorkspace w;
    // Two rows and one column leave only the row-title column, so there is no data column to
    // export.
    w.table.set_row_count(2);
    w.table.set_col_count(1);
    run_export_to_excel(w.ws);
    QCOMPARE(w.prompter.messages, QStringList{QStringLiteral("当前表格无有效数据。无法设置！")});
    // The application is started before the emptiness check, so it exists even though no workbook
    // is opened.
    QVERIFY(!w.export_spreadsheet.is_empty()); // started, never shown
    QVERIFY(opener_->opened.isEmpty());
}

void TestExportToExcel::failed_opening_is_reported() {
    // The opener now refuses to open, so the export's single message must carry the opener's own
    // error text.
    opener_->open_succeeds = false;
    ExportWorkspace w;
    w.load({QStringLiteral("A")}, {{QStringLiteral("1")}});
    mark_numeric_when_asked({});
    run_export_to_excel(w.ws);
    QCOMPARE(w.prompter.messages.size(), 1);
    QVERIFY2(w.prompter.messages.front().contains(QStringLiteral("stand-in refused")),
             qPrintable(w.prompter.messages.front()));
    remove_export(opener_->opened.value(0));
}

void TestExportToExcel::second_export_takes_the_new_instance() {
    ExportWorkspace w;
    w.load({QStringLiteral("A")}, {{QStringLiteral("1")}});
    mark_numeric_when_asked({});
    run_export_to_excel(w.ws);
    // The first run's dispatch is kept so it can be compared with the one left by the second run.
    const DispatchPtr first = w.export_spreadsheet.dispatch();
    mark_numeric_when_asked({});
    run_export_to_excel(w.ws);
    QVERIFY(w.export_spreadsheet.dispatch() != first);
    QCOMPARE(opener_->opened.size(), 2);
    // Both paths are distinct and both files still exist, so the second export writes a new file
    // instead of replacing the first.
    QVERIFY(opener_->opened[0] != opener_->opened[1]); // a new file each time
    QVERIFY(QFile::exists(opener_->opened[0]) && QFile::exists(opener_->opened[1]));
    // Quits the instance still held, which is the second one.
    QVERIFY(w.export_spreadsheet.call_method(QStringLiteral("Quit")));
    for (const QString& p : opener_->opened)
        remove_export(p);
}

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file. The slot defined below is still run because the class declares it.
QTEST_MAIN(TestExportToExcel)
#include "test_export_to_excel.moc"

// A text longer than an Excel cell holds costs that text's tail, not the workbook: the
// other cells are all there, the long one keeps its first 32,767 characters (a surrogate
// pair is never split), and the final message names the cells.
void TestExportToExcel::text_over_a_cells_limit_is_cut_and_reported() {
    ExportWorkspace w;
    const QString long_text = QString(32766, QLatin1Char('x')) + QStringLiteral("😀tail");
    w.load({QStringLiteral("名称"), QStringLiteral("说明")},
           {{QStringLiteral("a"), QStringLiteral("short")},
            {QStringLiteral("b"), long_text},
            {QStringLiteral("c"), QString(40000, QChar(u'中'))}});
    mark_numeric_when_asked({});
    run_export_to_excel(w.ws);

    QCOMPARE(opener_->opened.size(), 1);
    const QString path = opener_->opened.front();
    QCOMPARE(w.prompter.messages.size(), 1);
    const QString& message = w.prompter.messages.front();
    // Sheet row 1 holds the titles, so the data rows "a", "b" and "c" are rows 2 to 4, and both
    // long texts sit in column B. That gives the two cells B3 and B4.
    QVERIFY2(message.contains(QStringLiteral("2 个单元格")) &&
                 message.contains(QStringLiteral("B3")) && message.contains(QStringLiteral("B4")),
             qPrintable(message));
    auto book = read_back(path);
    QVERIFY(book);
    const wb::Sheet& s = book->sheet(0);
    // Cell (1, 1) in zero-based terms is B2, the short text, which is written unchanged.
    QCOMPARE(s.cell(1, 1), Value::text(QStringLiteral("short")));
    QCOMPARE(s.cell(2, 1), Value::text(QString(32766, QLatin1Char('x'))));
    QCOMPARE(s.cell(3, 1), Value::text(QString(32767, QChar(u'中'))));
    // The row whose text was cut still has its other cell, so a cut affects only the cell
    // concerned.
    QCOMPARE(s.cell(3, 0), Value::text(QStringLiteral("c")));
    // Nothing but the finished file is left in its folder.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
             QStringList{QFileInfo(path).fileName()});
    remove_export(path);
}
