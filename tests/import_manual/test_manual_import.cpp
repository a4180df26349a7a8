// The manual import window, opened from the real main window and driven by its buttons.

#include "app/main_window.h"
#include "grid/table_grid.h"
#include "import_manual/manual_import_window.h"
#include "state/app_state.h"
#include "support/scripted_prompter.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using vx::AppState;
using vx::MainWindow;
using vx::ManualImportWindow;
using vx::TableGrid;
using vx::test::ScriptedPrompter;

namespace {

// Data rows of the grid from row 1, cells joined by '|', rows by '/', row titles first.
QString data_rows(const TableGrid& g) {
    // Starts at row 1 because row 0 holds the column titles. Column 0 is kept, so each row begins
    // with its row title. Two data rows give "1|a|b/2|c|d", and a grid holding only its title row
    // gives an empty string.
    QStringList rows;
    for (int r = 1; r < g.table().row_count(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.table().col_count(); ++c)
            cells << g.table().get_cell(r, c);
        rows << cells.join('|');
    }
    return rows.join('/');
}

// Reads row 0 from column 1 on, skipping the corner cell, so only titles of data columns are
// listed. A grid with one column gives an empty list.
QStringList titles(const TableGrid& g) {
    QStringList t;
    for (int c = 1; c < g.table().col_count(); ++c)
        t << g.table().get_cell(0, c);
    return t;
}

} // namespace

// Every test function, and every data row of a data-driven one, works on a state, prompter and
// main window built in init and deleted in cleanup, so no grid layout or AppState value carries
// over between cases.
class TestManualImport : public QObject {
    Q_OBJECT
private slots:
    // The state and prompter are built before the main window because it takes both. The main
    // window must be shown and exposed before its button can be clicked, and the short wait lets
    // the new window finish its pending events.
    void init();
    // The main window goes first, before the prompter and state it was built with.
    void cleanup();

    void controls_texts_and_places();
    void default_layout();
    void layout_from_typed_numbers_data();
    void layout_from_typed_numbers();
    void paste_data();
    void paste();
    void cancel_changes_nothing();
    void key_column();

private:
    // Opens the window through the main window's own button, the same path a user takes, and
    // returns the window the main window then reports. A null result fails init.
    ManualImportWindow* open_window();
    // Looks the button up by object name inside the manual import window only. A missing name
    // fails with that name as the message.
    void click(const char* button);
    // Sets the edit's text outright rather than key by key. The window reads it only when one of
    // its buttons is clicked.
    void type(const char* edit, const QString& text);

    // All three are rebuilt for each case. window_ belongs to main_ and is freed along with it.
    AppState* state_ = nullptr;
    ScriptedPrompter* prompter_ = nullptr;
    MainWindow* main_ = nullptr;
    ManualImportWindow* window_ = nullptr;
};

void TestManualImport::init() {
    state_ = new AppState;
    prompter_ = new ScriptedPrompter;
    main_ = new MainWindow(*state_, prompter_);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_));
    window_ = open_window();
    QVERIFY(window_);
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTest::qWait(20);
}

void TestManualImport::cleanup() {
    delete main_; // takes the manual import window with it
    delete prompter_;
    delete state_;
}

ManualImportWindow* TestManualImport::open_window() {
    QTest::mouseClick(main_->findChild<QPushButton*>(QStringLiteral("按钮_手动导入")),
                      Qt::LeftButton);
    return main_->manual_import_window();
}

void TestManualImport::click(const char* button) {
    auto* b = window_->findChild<QPushButton*>(QString::fromUtf8(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

void TestManualImport::type(const char* edit, const QString& text) {
    auto* e = window_->findChild<QLineEdit*>(QString::fromUtf8(edit));
    QVERIFY2(e, edit);
    e->setText(text);
}

// Checks the window's title, its outer frame size and that it is not modal. Then, for each
// control, it checks the geometry, the parent and the shown text.
void TestManualImport::controls_texts_and_places() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("手工导入数据"));
    QCOMPARE(window_->frameGeometry().size(), QSize(358, 221));
    QVERIFY(!window_->isModal());

    struct Control {
        const char* name;
        QRect place;
        const char* text;
        bool in_group;
    };
    // place is the geometry inside the parent. in_group makes the group box 分组框1 the expected
    // parent instead of the window. A null text skips the text check; the help label is checked
    // line by line further down.
    const Control controls[] = {
        {"分组框1", {8, 8, 168, 176}, "设置表格", false},
        {"标签1", {6, 11, 32, 20}, "行：", true},
        {"编辑框_源行", {44, 11, 32, 20}, "1000", true},
        {"标签2", {85, 8, 32, 24}, "列：", true},
        {"编辑框_源列", {122, 11, 32, 20}, "10", true},
        {"标签3", {8, 41, 32, 20}, "宽：", true},
        {"编辑框_源列宽", {33, 42, 40, 20}, "40", true},
        {"按钮_设置源表行列", {71, 40, 80, 24}, "1.设置表格", true},
        {"按钮_导入数据", {71, 68, 80, 24}, "2.导入数据", true},
        {"选择框_关键列", {32, 96, 120, 16}, "关键列号：", true},
        {"编辑框_关键列号", {112, 96, 40, 16}, "1", true},
        {"按钮_设置关键列", {71, 112, 80, 24}, "3.设置关键列", true},
        {"按钮_关闭", {71, 144, 80, 24}, "4.关闭", true},
        {"标签_说明", {192, 8, 152, 168}, nullptr, false},
    };
    auto* group = window_->findChild<QGroupBox*>(QStringLiteral("分组框1"));
    for (const Control& c : controls) {
        auto* w = window_->findChild<QWidget*>(QString::fromUtf8(c.name));
        QVERIFY2(w, c.name);
        QCOMPARE(w->geometry(), c.place);
        QCOMPARE(w->parentWidget(), c.in_group ? static_cast<QWidget*>(group) : window_);
        if (!c.text) continue;
        QString text;
        // A check box is a QAbstractButton, so 选择框_关键列 has its text read through the button
        // branch. The group box is tried last because it matches none of the other kinds.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        QCOMPARE(text, QString::fromUtf8(c.text));
    }
    const QString help = window_->findChild<QLabel*>(QStringLiteral("标签_说明"))->text();
    // The help text breaks its lines with CRLF. Splitting on that gives seven lines, of which only
    // the first, fifth and last are pinned.
    const QStringList lines = help.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.first(), QStringLiteral("操作步骤："));
    QCOMPARE(lines[4], QStringLiteral("4、单击“开始导入”"));
    QCOMPARE(lines.last(), QStringLiteral("6、按顺序单击按钮。"));
    // The key column box starts unchecked and its number edit starts hidden; key_column shows that
    // checking the box makes the edit visible.
    QVERIFY(!window_->findChild<QCheckBox*>(QStringLiteral("选择框_关键列"))->isChecked());
    QVERIFY(window_->findChild<QLineEdit*>(QStringLiteral("编辑框_关键列号"))->isHidden());
}

// A small 3x3 grid is first given a cell, a title and a cursor, so the button is seen to replace
// all of them rather than grow the grid.
void TestManualImport::default_layout() {
    TableGrid& g = *main_->grid();
    g.table().set_row_count(3);
    g.table().set_col_count(3);
    g.table().set_cell(1, 1, QStringLiteral("old"));
    g.table().set_cell(0, 2, QStringLiteral("title"));
    g.set_cursor(2, 2);
    state_->column_count = 7;
    // The edits keep their defaults of 1000 rows, 10 columns and width 40. The grid gets one more
    // of each for its title row and title column, so it is 1001 by 11.
    click("按钮_设置源表行列");
    QCOMPARE(g.table().row_count(), 1001);
    QCOMPARE(g.table().col_count(), 11);
    QCOMPARE(g.table().head_row_count(), 1);
    QCOMPARE(g.table().head_col_count(), 1);
    // Every column, the title column included, takes the typed width. The sampled rows are all
    // empty, including the old cell at (1,1) and the old title at (0,2).
    for (int c = 0; c < 11; ++c) {
        QCOMPARE(g.table().column_width_px(c), 40);
        for (int r : {0, 1, 500, 1000})
            QCOMPARE(g.table().get_cell(r, c), QString());
    }
    QCOMPARE(g.verticalHeader()->width(), 40);
    QCOMPARE(g.columnWidth(9), 40);
    // The model shows the 1000 data rows without the title row, and the cursor is cleared to -1.
    QCOMPARE(g.model()->rowCount(), 1000);
    QCOMPARE(g.cursor_row(), -1);
    QCOMPARE(state_->column_count, 7); // AppState waits for the paste
}

// Only a leading number is read. "１２" gives 12 rows, so 13 with the title row; "3.9" is cut to 3
// columns, so 4; "55.7" gives width 55. Text with no number reads 0, giving a 1x1 table and width
// 0. Negative counts also leave a 1x1 table.
void TestManualImport::layout_from_typed_numbers_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("row_count");
    QTest::addColumn<int>("col_count");
    QTest::addColumn<int>("col_width");
    QTest::newRow("full-width digits, fractions cut") << "１２"
                                                      << "3.9"
                                                      << "55.7" << 13 << 4 << 55;
    QTest::newRow("leading number of a text") << "5行"
                                              << " 2列"
                                              << "30px" << 6 << 3 << 30;
    QTest::newRow("no number reads 0") << "abc"
                                       << ""
                                       << "宽" << 1 << 1 << 0;
    // With a column count below 0 no width is set: the corner keeps the usual width.
    QTest::newRow("negative counts lay out nothing") << "-4"
                                                     << "-1"
                                                     << "-9" << 1 << 1 << 60;
}

void TestManualImport::layout_from_typed_numbers() {
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(QString, width);
    QFETCH(int, row_count);
    QFETCH(int, col_count);
    QFETCH(int, col_width);
    type("编辑框_源行", rows);
    type("编辑框_源列", columns);
    type("编辑框_源列宽", width);
    click("按钮_设置源表行列");
    const TableGrid& g = *main_->grid();
    // The width check covers every column, column 0 included; in the negative case that is only
    // the corner.
    QCOMPARE(g.table().row_count(), row_count);
    QCOMPARE(g.table().col_count(), col_count);
    for (int c = 0; c < col_count; ++c)
        QCOMPARE(g.table().column_width_px(c), col_width);
}

// Each layout is given as rows x columns, and the first clipboard line holds the titles. Row
// titles number the source lines, so a dropped empty line leaves a gap: 1, 2, 4. A column with an
// empty title goes with its data, and later repeats of a title become 列 plus their column number.
// TAB splits cells when present, commas only when no TAB appears, and cells beyond the layout are
// dropped.
void TestManualImport::paste_data() {
    QTest::addColumn<QString>("layout"); // rows x columns
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("rows"); // or "#n": n data rows, whatever they hold
    QTest::newRow("title line and four data lines")
        << "1000x10"
        << "姓名\t年龄\t城市\r\n张三\t30\t北京\r\n李四\t25\t上海\r\n王五\t41\t广州\r\n"
           "赵六\t19\t深圳\r\n"
        << QStringList{"姓名", "年龄", "城市"}
        << "1|张三|30|北京/2|李四|25|上海/3|王五|41|广州/4|赵六|19|深圳";
    QTest::newRow("first cell empty, third filled: row stays")
        << "1000x10"
        << "A\tB\tC\n1\t2\t3\n\t\tx\n"
        << QStringList{"A", "B", "C"} << "1|1|2|3/2|||x";
    QTest::newRow("empty line: row goes, numbers keep the gap")
        << "1000x10"
        << "A\tB\nr1\t1\nr2\t2\n\nr4\t4\n"
        << QStringList{"A", "B"} << "1|r1|1/2|r2|2/4|r4|4";
    QTest::newRow("empty title: column goes with its data") << "1000x10"
                                                            << "A\t\tC\n1\t2\t3\n"
                                                            << QStringList{"A", "C"} << "1|1|3";
    QTest::newRow("equal titles: second renamed") << "1000x10"
                                                  << "名称\t名称\t名称\n1\t2\t3\n"
                                                  << QStringList{"名称", "列2", "列3"} << "1|1|2|3";
    QTest::newRow("comma inside a value stays whole")
        << "1000x10"
        << "Name\tAmount\tNote\nSmith, John\t1,234.5\tok\n"
        << QStringList{"Name", "Amount", "Note"} << "1|Smith, John|1,234.5|ok";
    QTest::newRow("text without TAB is cut at commas") << "1000x10"
                                                       << "A,B\n1,2\n"
                                                       << QStringList{"A", "B"} << "1|1|2";
    QTest::newRow("more than the layout holds: excess dropped")
        << "2x2"
        << "A\tB\tC\n1\t2\t3\n4\t5\t6\n7\t8\t9\n"
        << QStringList{"A", "B"} << "1|1|2";
    // Grids left without data rows or titled columns skip that part of the clean-up.
    QTest::newRow("empty clipboard: no titled column, rows stay") << "1000x10"
                                                                  << "" << QStringList{} << "#999";
    // With only a title line the titles stay and no data row is left, so data_rows gives an empty
    // string.
    QTest::newRow("title line only") << "1000x10"
                                     << "A\tB\n"
                                     << QStringList{"A", "B"} << "";
    // A layout of 0 rows takes no title. In the next row, a 5-row layout with 0 columns also takes
    // no title and ends with four numbered rows.
    QTest::newRow("single-row layout") << "0x3"
                                       << "A\tB\n1\t2\n"
                                       << QStringList{} << "";
    QTest::newRow("no columns laid out") << "5x0"
                                         << "A\tB\n1\t2\n"
                                         << QStringList{} << "1/2/3/4";
}

// Lays out the grid from the two halves of the layout text, leaving the width at its default, then
// puts the text on the system clipboard.
void TestManualImport::paste() {
    QFETCH(QString, layout);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, titles);
    QFETCH(QString, rows);
    type("编辑框_源行", layout.section('x', 0, 0));
    type("编辑框_源列", layout.section('x', 1, 1));
    click("按钮_设置源表行列");
    QGuiApplication::clipboard()->setText(clipboard);
    // The answer is queued before the click because the import asks for confirmation while the
    // click is being handled. The prompter then replies with the queued true.
    prompter_->confirm_answers.enqueue(true);
    click("按钮_导入数据");
    // Exactly one confirmation is asked, and its text begins with the fixed prompt checked on the
    // next line.
    QCOMPARE(prompter_->confirms.size(), 1);
    QVERIFY(prompter_->confirms.first().startsWith(QStringLiteral("首先判断行列数是否正确")));

    const TableGrid& g = *main_->grid();
    QCOMPARE(::titles(g), titles);
    // A "#n" expectation compares only the data row count, for layouts whose rows hold nothing
    // worth listing.
    if (rows.startsWith('#'))
        QCOMPARE(g.table().row_count() - 1, rows.mid(1).toInt());
    else
        QCOMPARE(data_rows(g), rows);
    // After the paste, AppState mirrors the grid without its title row and title column. Both
    // counts are one less than the table's, and the field names equal the grid titles.
    QCOMPARE(state_->column_count, g.table().col_count() - 1);
    QCOMPARE(state_->row_count, g.table().row_count() - 1);
    QCOMPARE(state_->field_names, titles);
    QCOMPARE(g.model()->rowCount(), g.table().row_count() - 1);
}

// Answering no must leave the grid as the layout button made it, 1001 empty rows. It must also
// leave the AppState values set just before, 42 and "kept".
void TestManualImport::cancel_changes_nothing() {
    TableGrid& g = *main_->grid();
    click("按钮_设置源表行列");
    QGuiApplication::clipboard()->setText(QStringLiteral("A\tB\n1\t2\n"));
    state_->row_count = 42;
    state_->field_names = QStringList{"kept"};
    prompter_->confirm_answers.enqueue(false);
    click("按钮_导入数据");
    QCOMPARE(g.table().row_count(), 1001);
    QCOMPARE(g.table().get_cell(1, 1), QString());
    QCOMPARE(state_->row_count, 42);
    QCOMPARE(state_->field_names, QStringList{"kept"});
}

// Clicks 6 pixels in from the box's left edge, at half its height, on the indicator side of the
// check box.
void TestManualImport::key_column() {
    auto* box = window_->findChild<QCheckBox*>(QStringLiteral("选择框_关键列"));
    auto* edit = window_->findChild<QLineEdit*>(QStringLiteral("编辑框_关键列号"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QVERIFY(box->isChecked());
    QVERIFY(edit->isVisible());
    // The typed number is read only when 按钮_设置关键列 is clicked.
    edit->setText(QStringLiteral("3"));
    click("按钮_设置关键列");
    QVERIFY(state_->key_column_on);
    QCOMPARE(state_->key_column, 3);

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QVERIFY(!box->isChecked());
    QVERIFY(edit->isHidden());
    // "５.8" comes back as 5: the full-width digit is read and the fraction cut, while
    // key_column_on turns false with the unchecked box.
    edit->setText(QStringLiteral("５.8"));
    click("按钮_设置关键列");
    QVERIFY(!state_->key_column_on);
    QCOMPARE(state_->key_column, 5); // still read from the hidden box
}

QTEST_MAIN(TestManualImport)
#include "test_manual_import.moc"
