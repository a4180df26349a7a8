/*
 * Builds the working grid, the progress bar, a column of five wrapping buttons and the grid's
 * pop-up menu, then fills one Workspace with pointers to those widgets and to the data components
 * held in Components, so each import or export procedure needs only a Workspace&. A button click
 * hands workspace_ to its procedure, except the manual import button, which opens or brings
 * forward a single ManualImportWindow. Controls have fixed places for the window's first client
 * size; after the first show that size is kept as layout_base_, and any growth widens and
 * lengthens the grid, moves the buttons right and the progress bar down. Closing lets go of the
 * import's workbook and Excel instance, and destruction quits the export's spreadsheet.
 */
#include "main_window.h"

#include "app/wrapping_button.h"
#include "export/exports.h"
#include "grid/grid_commands.h"
#include "grid/table_grid.h"
#include "import_access/access_import.h"
#include "import_excel/excel_import.h"
#include "import_manual/manual_import_window.h"
#include "services/automation/automation_object.h"
#include "services/automation/excel_components.h"
#include "services/common/app_dir.h"
#include "services/dialogs/progress_bar_reporter.h"
#include "services/dialogs/qt_prompter.h"
#include "services/odbc/db_connection.h"
#include "services/widgets/text_fit.h"
#include "state/app_state.h"
#include "state/outer_size.h"

#include <QCloseEvent>
#include <QMenu>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace vx {

// The non-visual components the window owns for the whole run.
struct MainWindow::Components {
    QtPrompter qt_prompter;                        // the dialogs when no prompter is given
    DbConnection loader_db;                        // 外部数据库1
    DbConnection export_db;                        // 外部数据库2
    ExcelApplication excel_app;                    // Excel程序1
    ExcelWorkbook excel_book;                      // Excel工作簿1
    AutomationObject ado_connection;               // 数据库连接1
    AutomationObject ado_recordset;                // 记录集1
    AutomationObject export_spreadsheet;           // the last export to Excel, open for the user
    std::unique_ptr<ProgressBarReporter> progress; // long work shown on 进度条1
};

namespace {
const QRect kGridPlace(8, 8, 712, 352);
const QRect kProgressPlace(16, 368, 704, 16);
} // namespace

MainWindow::MainWindow(AppState& state, Prompter* prompter, QWidget* parent)
    : QWidget(parent), state_(state), components_(std::make_unique<Components>()) {
    components_->qt_prompter.set_parent(this);
    // The prompter is chosen before the two connections are given it, so both ask the same
    // prompter as the rest of the window.
    prompter_ = prompter ? prompter : &components_->qt_prompter;
    components_->loader_db.set_prompter(prompter_);
    components_->export_db.set_prompter(prompter_);

    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Vornix2.0"));
    // Must come before the workspace is filled, because workspace_.table, workspace_.grid and the
    // progress reporter point at widgets these calls create.
    build_controls();
    build_menu();

    workspace_.main_window = this;
    workspace_.table = &grid_->table();
    workspace_.grid = grid_;
    // Made here rather than with Components, since ProgressBarReporter wraps progress_, which
    // exists only after build_controls.
    components_->progress = std::make_unique<ProgressBarReporter>(progress_);
    workspace_.progress = components_->progress.get();
    workspace_.state = &state_;
    workspace_.prompter = prompter_;
    workspace_.loader_db = &components_->loader_db;
    workspace_.export_db = &components_->export_db;
    workspace_.excel_app = &components_->excel_app;
    workspace_.excel_book = &components_->excel_book;
    workspace_.ado_connection = &components_->ado_connection;
    workspace_.ado_recordset = &components_->ado_recordset;
    workspace_.export_spreadsheet = &components_->export_spreadsheet;
    workspace_.program_dir = program_directory();
    workspace_.temp_mdb_dir = data_directory();
    workspace_.open_dir =
        choose_open_directory(workspace_.program_dir, workspace_.temp_mdb_dir,
                              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    // The size is applied again in the deferred step of the first showEvent, where the layout base
    // is also taken.
    apply_outer_size(this, outer_size);
}

MainWindow::~MainWindow() {
    // Stops the spreadsheet that the export to Excel left open for the user.
    components_->export_spreadsheet.call_method(QStringLiteral("Quit"));
    // Release follows the Quit call, so the method is called while the object is still held.
    components_->export_spreadsheet.release();
}

void MainWindow::build_controls() {
    grid_ = new TableGrid(this);
    grid_->setObjectName(QStringLiteral("高级表格1"));
    connect(grid_, &TableGrid::context_menu_requested, this, &MainWindow::show_grid_menu);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("进度条1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);

    // A null procedure sends the click to open_manual_import instead of to a Workspace procedure;
    // see add_button.
    add_button("按钮_手动导入", QStringLiteral("手动导入"), QRect(727, 13, 40, 56), nullptr);
    add_button("按钮1", QStringLiteral("从excel导入"), QRect(728, 82, 40, 64), run_excel_import);
    add_button("从Access导入按钮", QStringLiteral("从Access导入"), QRect(728, 158, 40, 64),
               run_access_import);
    add_button("按钮2", QStringLiteral("导出到Excel表"), QRect(728, 230, 40, 64),
               run_export_to_excel);
    add_button("入库按钮", QStringLiteral("导出到Access"), QRect(728, 300, 40, 64),
               run_export_to_access);
    // Runs before the font loop because caption_font fits the text to each button's current
    // rectangle; layout_base_ is still invalid here, so every control stands exactly at its given
    // place.
    place_controls();

    // One size for the captions of the whole column: the size the widest word needs.
    int size = pixel_size_of(font());
    // Takes the smallest pixel size, starting from the window's own font: if the window font is 12
    // px and the widest word of one caption fits only at 10 px, all five buttons get 10 px.
    for (const auto& [widget, place] : right_column_)
        size = std::min(size, pixel_size_of(static_cast<WrappingButton*>(widget)->caption_font()));
    for (const auto& [widget, place] : right_column_) {
        QFont f = widget->font();
        f.setPixelSize(size);
        widget->setFont(f);
    }
}

QPushButton* MainWindow::add_button(const char* object_name, const QString& text, QRect place,
                                    void (*procedure)(Workspace&)) {
    auto* button = new WrappingButton(text, this);
    button->setObjectName(QString::fromUtf8(object_name));
    right_column_.append({button, place});
    // The function pointer is captured by value and workspace_ is read at click time, so the
    // procedure sees the workspace as it stands then.
    if (procedure)
        connect(button, &QPushButton::clicked, this, [this, procedure] { procedure(workspace_); });
    else
        connect(button, &QPushButton::clicked, this, &MainWindow::open_manual_import);
    return button;
}

void MainWindow::build_menu() {
    menu_ = new QMenu(QStringLiteral("高级表格菜单"), this);
    menu_->setObjectName(QStringLiteral("高级表格菜单"));
    for (const GridMenuEntry& entry : grid_menu_entries()) {
        if (entry.separator_before) menu_->addSeparator();
        QAction* action = menu_->addAction(entry.text);
        const GridCommand command = entry.command;
        // The command is copied into the lambda, so each menu entry keeps its own command after
        // the loop moves on.
        connect(action, &QAction::triggered, this,
                [this, command] { run_grid_command(command, *grid_, state_, *prompter_); });
    }
}

void MainWindow::place_controls() {
    // The places hold at the window's first size; a larger window gives the room to the
    // grid and keeps the buttons beside it.
    QSize extra(0, 0);
    // Example: a client size 100 wider and 50 taller than layout_base_ gives dx 100, dy 50: the
    // grid becomes 812 by 402 at (8, 8), the progress bar moves to y 418 and is 804 wide, and each
    // button stands 100 further right.
    if (layout_base_.isValid()) extra = size() - layout_base_;
    const int dx = extra.width(), dy = extra.height();
    grid_->setGeometry(kGridPlace.adjusted(0, 0, dx, dy));
    progress_->setGeometry(kProgressPlace.translated(0, dy).adjusted(0, 0, dx, 0));
    for (const auto& [widget, place] : right_column_)
        widget->setGeometry(place.translated(dx, 0));
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The setup runs on the first show only; showing the window again after a hide keeps the first
    // base and minimum size.
    if (framed_) return;
    framed_ = true;
    // Deferred to the event loop so it runs after the show has been handled, and the size then
    // read is the one the controls' places are measured from.
    QTimer::singleShot(0, this, [this] {
        apply_outer_size(this, outer_size);
        layout_base_ = size();
        // Smaller than its first size, the window would cut the buttons beside the grid.
        setMinimumSize(layout_base_);
        place_controls();
    });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize before the deferred step of the first show finds layout_base_ invalid and places
    // the controls as at the first size.
    place_controls();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The QPointer is null when the manual import window was never opened or has been deleted.
    if (manual_import_) manual_import_->close();
    // Lets the spreadsheet instance of the import wizard go; each step does nothing when
    // no import ran.
    ExcelWorkbook& book = components_->excel_book;
    // Workbooks are closed before the Excel instance is quit, and each object is released after
    // its last call.
    book.close_all();
    book.release();
    ExcelApplication& excel = components_->excel_app;
    excel.quit();
    excel.release();
    event->accept();
}

void MainWindow::show_grid_menu(const QPoint& global_pos) {
    // The menu opens 3 px right and below the requested point.
    menu_->popup(global_pos + QPoint(3, 3));
}

void MainWindow::open_manual_import() {
    // The QPointer turns null once the window is destroyed, so a later click builds a new one;
    // while it lives, the existing window is shown, raised and activated.
    if (manual_import_) {
        manual_import_->show();
        manual_import_->raise();
        manual_import_->activateWindow();
        return;
    }
    // Parented to the main window, which therefore owns and deletes it.
    manual_import_ = new ManualImportWindow(*grid_, state_, *prompter_, this);
    manual_import_->show();
}

} // namespace vx
