// ColumnTypeWindow: one box per data column, four to a line, and text_columns in step
// with the boxes.

#include "export/column_type_window.h"
#include "state/app_state.h"
#include "table/grid_table.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

using namespace vx;

namespace {

// A grid with the given titles and no data rows, and AppState in step with it.
void lay_out(GridTable& grid, AppState& st, const QStringList& titles) {
    // The grid keeps one row and one column of its own before the titles go in, and column_count
    // leaves that first column out, so it counts only the titled columns.
    grid.set_row_count(1);
    grid.set_col_count(1);
    for (const QString& t : titles)
        grid.insert_column(t);
    st.column_count = grid.col_count() - 1;
    st.field_names = titles;
}

// Returns a copy, so each QCOMPARE sees the flags as they stood at that moment; entry n-1 belongs
// to column n, and the list ends with one extra entry that stays false.
QList<bool> flags(const AppState& st) {
    return st.text_columns;
}

// On its indicator: a check box reacts only to clicks on the indicator and its caption.
void click(QCheckBox* box) {
    // x = 8 lands on the indicator whatever the caption is, so the click still works on a box
    // whose caption is empty, where the middle of the box would hit nothing.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

class TestColumnTypeWindow : public QObject {
    Q_OBJECT
private slots:
    void one_column_uses_the_template_box();
    void boxes_go_four_to_a_line_data();
    void boxes_go_four_to_a_line();
    void every_opening_starts_all_text();
    void a_click_sets_that_columns_flag();
    void invert_twice_restores_a_mixed_choice();
    void close_button_closes();
};

void TestColumnTypeWindow::one_column_uses_the_template_box() {
    GridTable grid;
    AppState st;
    lay_out(grid, st, {QStringLiteral("R&D 部门")});
    ColumnTypeWindow w(grid, st);
    const auto boxes = w.findChildren<QCheckBox*>();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.front()->objectName(), QStringLiteral("选择框1"));
    QCOMPARE(boxes.front()->text(), QStringLiteral("R&&D 部门")); // shown as it stands
    QCOMPARE(boxes.front()->property("tag").toString(), QStringLiteral("1"));
    // The lone box takes the first place of the layout tested below, 80 by 24 pixels, and the
    // window keeps its fixed 471 by 226 size.
    QCOMPARE(boxes.front()->geometry(), QRect(16, 40, 80, 24));
    QCOMPARE(w.size(), QSize(471, 226));
    QCOMPARE(w.findChild<QPushButton*>(QStringLiteral("按钮2"))->text(),
             QStringLiteral("全选/全不选"));
}

// Box n sits at x = 16 + 100 * ((n-1) % 4) and y = 40 + 25 * ((n-1) / 4). For n = 30, 29 % 4 = 1
// gives x 116 and 29 / 4 = 7 gives y 215, and the 24-pixel box then ends below the 226-high
// window.
void TestColumnTypeWindow::boxes_go_four_to_a_line_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("1") << 1 << QPoint(16, 40);
    QTest::newRow("4 ends the first line") << 4 << QPoint(316, 40);
    QTest::newRow("5 starts the second") << 5 << QPoint(16, 65);
    QTest::newRow("21 on the sixth line, over the buttons") << 21 << QPoint(16, 165);
    QTest::newRow("30 outside the window") << 30 << QPoint(116, 215);
}

void TestColumnTypeWindow::boxes_go_four_to_a_line() {
    QFETCH(int, column);
    QFETCH(QPoint, place);
    GridTable grid;
    AppState st;
    QStringList titles;
    for (int i = 1; i <= 30; ++i)
        titles << (i == 3 ? QString() : QStringLiteral("列%1").arg(i));
    lay_out(grid, st, titles);
    ColumnTypeWindow w(grid, st);
    QCOMPARE(w.size(), QSize(471, 226)); // neither grows nor scrolls
    QCheckBox* box = w.findChild<QCheckBox*>(QStringLiteral("选择框%1").arg(column));
    QVERIFY(box);
    QCOMPARE(box->pos(), place);
    QCOMPARE(box->text(), titles[column - 1]);
    // box_for_column(n) returns the same widget as the lookup by object name.
    QCOMPARE(w.box_for_column(column), box);
}

void TestColumnTypeWindow::every_opening_starts_all_text() {
    GridTable grid;
    AppState st;
    lay_out(grid, st, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // These stale flags are shorter than the column count, and the constructor must replace them.
    st.text_columns = {false, false};
    {
        ColumnTypeWindow w(grid, st);
        w.show();
        // Constructing the window is enough to reset every column's flag to true, with the extra
        // last entry false.
        QCOMPARE(flags(st), (QList<bool>{true, true, true, false}));
        click(w.box_for_column(2));
    }
    // The click on column 2 in the window above does not carry over into this one.
    ColumnTypeWindow again(grid, st);
    QCOMPARE(flags(st), (QList<bool>{true, true, true, false}));
    for (int n = 1; n <= 3; ++n)
        QVERIFY(again.box_for_column(n)->isChecked());
}

void TestColumnTypeWindow::a_click_sets_that_columns_flag() {
    GridTable grid;
    AppState st;
    lay_out(grid, st, {QString(), QStringLiteral("b")});
    ColumnTypeWindow w(grid, st);
    w.show();
    click(w.box_for_column(1)); // empty caption, flag still follows
    // Clicking box 1 clears entry 0, so entry n-1 follows box n even when the box has no caption.
    QCOMPARE(flags(st), (QList<bool>{false, true, false}));
    click(w.box_for_column(1));
    QCOMPARE(flags(st), (QList<bool>{true, true, false}));
}

void TestColumnTypeWindow::invert_twice_restores_a_mixed_choice() {
    GridTable grid;
    AppState st;
    lay_out(grid, st, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    ColumnTypeWindow w(grid, st);
    w.show();
    click(w.box_for_column(2));
    auto* invert = w.findChild<QPushButton*>(QStringLiteral("按钮2"));
    QTest::mouseClick(invert, Qt::LeftButton);
    // Before the first press the flags were {true, false, true, false}. The button flips each
    // column's flag and box but leaves the last entry false, and a second press brings back the
    // choice made by hand.
    QCOMPARE(flags(st), (QList<bool>{false, true, false, false}));
    QCOMPARE(w.box_for_column(2)->isChecked(), true);
    QCOMPARE(w.box_for_column(3)->isChecked(), false);
    QTest::mouseClick(invert, Qt::LeftButton);
    QCOMPARE(flags(st), (QList<bool>{true, false, true, false}));
}

void TestColumnTypeWindow::close_button_closes() {
    GridTable grid;
    AppState st;
    lay_out(grid, st, {QStringLiteral("a")});
    ColumnTypeWindow w(grid, st);
    w.show();
    // The window is shown first, so the check below tests the click and not the starting state.
    QVERIFY(w.isVisible());
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestColumnTypeWindow)
#include "test_column_type_window.moc"
