// The real main window, headless: its layout, the grid's pop-up menu driven by right
// clicks, and shutdown.

#include "app/main_window.h"
#include "grid/table_grid.h"
#include "services/automation/automation_object.h"
#include "state/app_state.h"
#include "support/scripted_prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using vx::AppState;
using vx::MainWindow;
using vx::TableGrid;
using vx::test::ScriptedPrompter;

namespace {

// A spreadsheet stand-in that records the members called on it.
struct RecordingDispatch : vx::Dispatch {
    // Points to a list the test owns; each invoke appends the member name it was called with.
    QStringList* calls;
    explicit RecordingDispatch(QStringList* c) : calls(c) {}
    // Records the member name, ignores the arguments and the result slot, and reports success.
    bool invoke(const QString& member, vx::InvokeKind, const QVariantList&, QVariant*) override {
        *calls << member;
        return true;
    }
};

// Five data rows, four data columns; cell (r, c) holds "r.c".
void fill(vx::GridTable& g) {
    // reset first clears any earlier cells and widths, so every test starts from the same 6 by 5
    // sheet.
    g.reset();
    g.set_row_count(6);
    g.set_col_count(5);
    for (int c = 1; c < 5; ++c)
        g.set_cell(0, c, QStringLiteral("T%1").arg(c));
    for (int r = 1; r < 6; ++r) {
        g.set_cell(r, 0, QString::number(r));
        for (int c = 1; c < 5; ++c)
            g.set_cell(r, c, QStringLiteral("%1.%2").arg(r).arg(c));
    }
}

QPoint cell_centre(const TableGrid& g, int row, int column) {
    // Sheet positions are one past view indexes, hence the minus one.
    return g.visualRect(g.model()->index(row - 1, column - 1)).center();
}

QPoint column_title_centre(const TableGrid& g, int column) {
    // Header section column - 1, at the middle of the header's height.
    const QHeaderView* h = g.horizontalHeader();
    return {h->sectionViewportPosition(column - 1) + h->sectionSize(column - 1) / 2,
            h->height() / 2};
}

QPoint row_title_centre(const TableGrid& g, int row) {
    const QHeaderView* h = g.verticalHeader();
    return {h->width() / 2, h->sectionViewportPosition(row - 1) + h->sectionSize(row - 1) / 2};
}

QMenu* open_menu() {
    // Null when no pop-up is active or when the active pop-up is not a QMenu.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Clicks the menu item with this text in the open pop-up menu.
bool choose(const QString& text) {
    QMenu* menu = open_menu();
    if (!menu) return false;
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            // Clicks the centre of the action's own geometry within the menu.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return true;
        }
    }
    return false;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void caption_size_and_controls();
    void menu_items_in_order();
    void components_lent_to_procedures();

    void right_click_opens_menu_beside_pointer();
    void right_click_off_the_grid_opens_nothing();
    void right_click_title_then_delete_column();
    void right_click_row_title_then_insert_row();
    void left_click_on_titles_selects_row_or_column();
    void copy_block_through_menu_and_paste_elsewhere();
    void set_column_title_through_menu();
    void enter_moves_down_and_cells_edit_in_place();

    void manual_import_opens_once_without_blocking();
    void closing_without_spreadsheet_contacts_none();
    void destroying_stops_exported_spreadsheet();

private:
    AppState* state_ = nullptr;
    ScriptedPrompter* prompter_ = nullptr;
    MainWindow* window_ = nullptr;
    TableGrid* grid_ = nullptr;
};

void TestMainWindow::init() {
    // Each test gets a fresh state, prompter and window. cleanup deletes the window before the
    // objects passed to it.
    state_ = new AppState;
    prompter_ = new ScriptedPrompter;
    window_ = new MainWindow(*state_, prompter_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QTest::qWait(20); // the first-show sizing runs from the event loop
    grid_ = window_->grid();
    // Filled after the first-show sizing, so the sizing does not act on the test data.
    fill(grid_->table());
}

void TestMainWindow::cleanup() {
    // Closes a menu left open by a test, so the next test's open_menu does not find it.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    // Tests that delete the window themselves set window_ to null, which makes this delete do
    // nothing.
    delete window_;
    delete prompter_;
    delete state_;
}

void TestMainWindow::caption_size_and_controls() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Vornix2.0"));
    QCOMPARE(window_->frameGeometry().size(), QSize(780, 424));

    struct Control {
        const char* name;
        QRect place;
        const char* text;
    };
    const Control controls[] = {
        {"高级表格1", {8, 8, 712, 352}, nullptr},
        {"进度条1", {16, 368, 704, 16}, nullptr},
        {"按钮_手动导入", {727, 13, 40, 56}, "手动导入"},
        {"按钮1", {728, 82, 40, 64}, "从excel导入"},
        {"从Access导入按钮", {728, 158, 40, 64}, "从Access导入"},
        {"按钮2", {728, 230, 40, 64}, "导出到Excel表"},
        {"入库按钮", {728, 300, 40, 64}, "导出到Access"},
    };
    for (const Control& c : controls) {
        auto* w = window_->findChild<QWidget*>(QString::fromUtf8(c.name));
        QVERIFY2(w, c.name);
        QCOMPARE(w->geometry(), c.place);
        QVERIFY(w->isVisible());
        if (c.text) QCOMPARE(qobject_cast<QPushButton*>(w)->text(), QString::fromUtf8(c.text));
    }
    QCOMPARE(window_->findChild<QWidget*>(QStringLiteral("高级表格1")), grid_);
    QVERIFY(qobject_cast<QProgressBar*>(window_->findChild<QWidget*>(QStringLiteral("进度条1"))));

    // A larger window gives the room to the grid and keeps the buttons beside it.
    window_->resize(window_->size() + QSize(100, 50));
    // The window grew by 100 by 50, and the grid's 712 by 352 grew by the same amounts; the
    // buttons moved right by 100 and kept their height.
    QCOMPARE(grid_->geometry(), QRect(8, 8, 812, 402));
    QCOMPARE(window_->findChild<QWidget*>(QStringLiteral("入库按钮"))->geometry(),
             QRect(828, 300, 40, 64));
}

void TestMainWindow::menu_items_in_order() {
    QMenu* menu = window_->grid_menu();
    QCOMPARE(menu->objectName(), QStringLiteral("高级表格菜单"));
    QCOMPARE(menu->title(), QStringLiteral("高级表格菜单"));
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(items,
             (QStringList{"插入行", "插入列", "删除行", "删除列", "-", "复制选择的内容", "粘贴",
                          "-", "设置行标题", "设置列标题", "-", "重置行标题", "清除空行空列"}));
}

void TestMainWindow::components_lent_to_procedures() {
    vx::Workspace& ws = window_->workspace();
    QCOMPARE(ws.main_window, window_);
    QCOMPARE(ws.grid, grid_);
    QCOMPARE(ws.table, &grid_->table());
    QCOMPARE(ws.state, state_);
    QCOMPARE(ws.prompter, prompter_);
    QVERIFY(ws.progress && ws.loader_db && ws.export_db && ws.excel_app && ws.excel_book &&
            ws.ado_connection && ws.ado_recordset && ws.export_spreadsheet);
    // The loader and the export are given distinct objects, as are the two data-access components.
    QVERIFY(ws.loader_db != ws.export_db);
    QVERIFY(ws.ado_connection != ws.ado_recordset);
    QVERIFY(!ws.program_dir.isEmpty() && !ws.program_dir.endsWith('/'));
}

void TestMainWindow::right_click_opens_menu_beside_pointer() {
    const QPoint at = cell_centre(*grid_, 2, 3);
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, at);
    QMenu* menu = open_menu();
    QVERIFY(menu);
    QCOMPARE(menu, window_->grid_menu());
    // The menu opens 3 pixels right and below the pointer, in global coordinates, and the cursor
    // moves to the clicked cell (2, 3).
    QCOMPARE(menu->pos(), grid_->viewport()->mapToGlobal(at) + QPoint(3, 3));
    QCOMPARE(grid_->cursor_row(), 2);
    QCOMPARE(grid_->cursor_column(), 3);
    menu->close();
    // The area beside the cells: the menu opens, the cursor stays.
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {},
                      QPoint(grid_->viewport()->width() - 5, grid_->viewport()->height() - 5));
    QVERIFY(open_menu());
    QCOMPARE(grid_->cursor_row(), 2);
    QCOMPARE(grid_->cursor_column(), 3);
}

void TestMainWindow::right_click_off_the_grid_opens_nothing() {
    auto* bar = window_->findChild<QWidget*>(QStringLiteral("进度条1"));
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->rect().center());
    QTest::mouseClick(window_, Qt::RightButton, {}, QPoint(760, 400));
    // Right clicks on the progress bar and on the window's free area must not open the grid's
    // menu.
    QVERIFY(!open_menu());
}

void TestMainWindow::right_click_title_then_delete_column() {
    // A right click on column 3's title moves the cursor to (1, 3).
    QTest::mouseClick(grid_->horizontalHeader()->viewport(), Qt::RightButton, {},
                      column_title_centre(*grid_, 3));
    QCOMPARE(grid_->cursor_row(), 1);
    QCOMPARE(grid_->cursor_column(), 3);
    QVERIFY(choose(QStringLiteral("删除列")));
    // Five columns become four, and the title that was in column 4 now sits in column 3.
    QCOMPARE(grid_->table().col_count(), 4);
    QCOMPARE(grid_->table().get_cell(0, 3), QStringLiteral("T4"));
    // The app state's field names follow the remaining data-column titles, and its column count is
    // the data columns, without column 0.
    QCOMPARE(state_->field_names, (QStringList{"T1", "T2", "T4"}));
    QCOMPARE(state_->column_count, 3);
}

void TestMainWindow::right_click_row_title_then_insert_row() {
    QTest::mouseClick(grid_->verticalHeader()->viewport(), Qt::RightButton, {},
                      row_title_centre(*grid_, 4));
    QCOMPARE(grid_->cursor_row(), 4);
    QCOMPARE(grid_->cursor_column(), 1);
    QVERIFY(choose(QStringLiteral("插入行")));
    // Inserting at row 4 pushes the old row 4, titled "4", down to row 5 and leaves the new row
    // empty.
    QCOMPARE(grid_->table().row_count(), 7);
    QCOMPARE(grid_->table().get_cell(4, 1), QString());
    QCOMPARE(grid_->table().get_cell(5, 0), QStringLiteral("4"));
    // Then renumber through the menu.
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, cell_centre(*grid_, 1, 1));
    QVERIFY(choose(QStringLiteral("重置行标题")));
    // After renumbering, the six data rows are titled 1 to 6 again.
    for (int r = 1; r < 7; ++r)
        QCOMPARE(grid_->table().get_cell(r, 0), QString::number(r));
}

void TestMainWindow::left_click_on_titles_selects_row_or_column() {
    // View row 4 is sheet row 5, the last one, scrolled into view before the title clicks.
    grid_->scrollTo(grid_->model()->index(4, 0));
    QTest::mouseClick(grid_->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      column_title_centre(*grid_, 2));
    QCOMPARE(grid_->cursor_row(), 1);
    QCOMPARE(grid_->cursor_column(), 2);
    // A column title click selects every data row of that column, with cells joined by newlines,
    // and puts the cursor on row 1.
    QCOMPARE(grid_->selection_text(), QStringLiteral("1.2\n2.2\n3.2\n4.2\n5.2"));
    QTest::mouseClick(grid_->verticalHeader()->viewport(), Qt::LeftButton, {},
                      row_title_centre(*grid_, 3));
    QCOMPARE(grid_->cursor_row(), 3);
    QCOMPARE(grid_->cursor_column(), 1);
    // A row title click selects that row's four data cells joined by tabs, and puts the cursor on
    // column 1.
    QCOMPARE(grid_->selection_text(), QStringLiteral("3.1\t3.2\t3.3\t3.4"));
}

void TestMainWindow::copy_block_through_menu_and_paste_elsewhere() {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cell_centre(*grid_, 1, 1));
    // A shift-click extends the selection to the block (1,1)-(2,2).
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      cell_centre(*grid_, 2, 2));
    // A right click inside the block keeps the block selected.
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, cell_centre(*grid_, 2, 1));
    QVERIFY(choose(QStringLiteral("复制选择的内容")));
    // The copy puts tabs between cells and newlines between rows.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1.1\t1.2\n2.1\t2.2"));
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, cell_centre(*grid_, 4, 3));
    QVERIFY(choose(QStringLiteral("粘贴")));
    QCOMPARE(grid_->table().get_cell(4, 3), QStringLiteral("1.1"));
    QCOMPARE(grid_->table().get_cell(4, 4), QStringLiteral("1.2"));
    QCOMPARE(grid_->table().get_cell(5, 3), QStringLiteral("2.1"));
    QCOMPARE(grid_->table().get_cell(5, 4), QStringLiteral("2.2"));
    // The 2 by 2 block pasted at (4,3) fits inside the sheet, so the column count is unchanged.
    QCOMPARE(grid_->table().col_count(), 5);
}

void TestMainWindow::set_column_title_through_menu() {
    // The queued answer feeds the next input prompt, and the prompter records each prompt's title.
    prompter_->input_answers.enqueue({true, QStringLiteral("T1")});
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, cell_centre(*grid_, 3, 3));
    // The state is set directly so the menu command has a field name to replace at column 3.
    state_->column_count = 4;
    state_->field_names = QStringList{"T1", "T2", "T3", "T4"};
    QVERIFY(choose(QStringLiteral("设置列标题")));
    QCOMPARE(prompter_->input_titles, QStringList{"请设置列标题"});
    QCOMPARE(grid_->table().get_cell(0, 3), QStringLiteral("列3"));
    QCOMPARE(state_->field_names, (QStringList{"T1", "T2", "列3", "T4"}));
}

void TestMainWindow::enter_moves_down_and_cells_edit_in_place() {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cell_centre(*grid_, 2, 2));
    // Return moves the cursor one row down, from 2 to 3.
    QTest::keyClick(grid_, Qt::Key_Return);
    QCOMPARE(grid_->cursor_row(), 3);
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cell_centre(*grid_, 1, 4));
    QTest::mouseDClick(grid_->viewport(), Qt::LeftButton, {}, cell_centre(*grid_, 1, 4));
    // The double click opens an in-place line editor inside the viewport.
    QWidget* editor = grid_->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QInputMethodEvent typing;
    // Text is committed through an input method event rather than key clicks.
    typing.setCommitString(QStringLiteral("新值"));
    QCoreApplication::sendEvent(editor, &typing);
    QTest::keyClick(editor, Qt::Key_Return);
    // Polled, since the editor's commit and the cursor move may complete through the event loop.
    QTRY_COMPARE(grid_->table().get_cell(1, 4), QStringLiteral("新值")); // typing replaces the text
    QTRY_COMPARE(grid_->cursor_row(), 2);
    QCOMPARE(grid_->cursor_column(), 4);
}

void TestMainWindow::manual_import_opens_once_without_blocking() {
    auto* button = window_->findChild<QPushButton*>(QStringLiteral("按钮_手动导入"));
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* manual = window_->manual_import_window();
    QVERIFY(manual);
    QVERIFY(manual->isVisible());
    QCOMPARE(manual->parentWidget(), window_);
    QVERIFY(manual->isWindow());
    QCOMPARE(manual->windowModality(), Qt::NonModal);
    // The window opened by the button is not modal, so no modal widget is active.
    QVERIFY(!QApplication::activeModalWidget());
    QTest::mouseClick(button, Qt::LeftButton);
    // A second click does not create a second window.
    QCOMPARE(window_->findChildren<vx::ManualImportWindow*>().size(), 1);
    // The main window's grid still answers while it is open.
    QTest::mouseClick(grid_->viewport(), Qt::RightButton, {}, cell_centre(*grid_, 1, 1));
    QVERIFY(choose(QStringLiteral("删除行")));
    // The grid, at 6 rows, still takes menu commands and drops to 5.
    QCOMPARE(grid_->table().row_count(), 5);
    // Closing it destroys it.
    QTest::mouseClick(manual->findChild<QPushButton*>(QStringLiteral("按钮_关闭")), Qt::LeftButton);
    // Polls until the main window no longer reports the closed window.
    QTRY_VERIFY(!window_->manual_import_window());
}

void TestMainWindow::closing_without_spreadsheet_contacts_none() {
    // Every shutdown step meets empty components and must simply pass.
    QVERIFY(window_->close());
    QVERIFY(!window_->isVisible());
    delete window_;
    // Set to null so that cleanup's delete does nothing.
    window_ = nullptr;
}

void TestMainWindow::destroying_stops_exported_spreadsheet() {
    QStringList calls;
    // The factory makes create() build a RecordingDispatch that records into `calls`.
    vx::AutomationObject::register_server(QStringLiteral("Recorder.Application"), [&calls] {
        return std::make_shared<RecordingDispatch>(&calls);
    });
    QVERIFY(
        window_->workspace().export_spreadsheet->create(QStringLiteral("Recorder.Application")));
    QVERIFY(window_->close());
    QVERIFY(calls.isEmpty()); // closing lets the import's instance go, not the export's
    delete window_;
    window_ = nullptr;
    // Only destroying the window sends Quit to the export's instance, and it is sent once.
    QCOMPARE(calls, QStringList{"Quit"});
    // Unregistered so that later tests do not find this server.
    vx::AutomationObject::unregister_server(QStringLiteral("Recorder.Application"));
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
