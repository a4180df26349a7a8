/*
 * Builds a separate top-level window, deleted when closed, that lays out the shared grid table,
 * pastes copied cells into it and records a key column in AppState. Its buttons are numbered as
 * steps: set_up_table cuts the table down to its corner cell and regrows it to the typed rows,
 * columns and width, paste_table pastes at the top-left cell and turns the first pasted line into
 * the titles, and set_key_column copies the check box and the key number into AppState.
 */
#include "manual_import_window.h"

#include "grid/grid_procedures.h"
#include "grid/table_grid.h"
#include "services/common/prompter.h"
#include "services/common/text.h"
#include "services/widgets/text_fit.h"
#include "state/app_state.h"
#include "state/outer_size.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// The seven steps are joined with CRLF into one text for the help label.
const QString kInstructions =
    QStringList{
        QStringLiteral("操作步骤："),
        QStringLiteral("1、首先打开一个表（如excel表），然后估计有多少行及多少列。"),
        QStringLiteral("2、设置表格的行列。"),
        QStringLiteral("3、复制Excel表，包括标题行。标题行不要为空。"),
        QStringLiteral("4、单击“开始导入”"),
        QStringLiteral("5、如果某列重要且不重复，则要设置关键列。"),
        QStringLiteral("6、按顺序单击按钮。"),
    }
        .join(QStringLiteral("\r\n"));

const QString kPasteAdvice = QStringLiteral(
    "首先判断行列数是否正确，然后打开（excel）文件，选中相关内容（首行为标题），然后复制，"
    "然后再按‘确定’按钮");

// Names and places a widget in one expression and hands it back, so each control is made, named
// and positioned on one line.
template <class W> W* place(W* widget, const char* name, QRect where) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(where);
    return widget;
}

// How many rows or columns to append so that `wanted` data rows or columns exist besides
// the header: (wanted + 1 - present) truncated toward zero, never below 0.
long long missing_count(double wanted, int present, int limit) {
    // Example: 1000 wanted with 1 row present gives trunc(1000 + 1 - 1) = 1000 appended, so 1001
    // rows: the title row plus 1000. A wanted of 2.7 gives 2, a negative one gives 0, and one
    // above the limit counts as the limit.
    const double n = std::trunc(std::min(wanted, double(limit)) + 1 - present);
    return n > 0 ? static_cast<long long>(n) : 0;
}

} // namespace

ManualImportWindow::ManualImportWindow(TableGrid& grid, AppState& state, Prompter& prompter,
                                       QWidget* owner)
    : QWidget(owner, Qt::Window), grid_(grid), state_(state), prompter_(prompter) {
    setObjectName(QStringLiteral("ManualImportWindow"));
    // The window deletes itself when closed, so no owner may keep its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("手工导入数据"));

    auto* help = place(new QLabel(kInstructions, this), "标签_说明", QRect(192, 8, 152, 168));
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fit_label_font(help); // the steps are long; a wide font gets a smaller size

    auto* group =
        place(new QGroupBox(QStringLiteral("设置表格"), this), "分组框1", QRect(8, 8, 168, 176));
    place(new QLabel(QStringLiteral("行："), group), "标签1", QRect(6, 11, 32, 20));
    rows_edit_ =
        place(new QLineEdit(QStringLiteral("1000"), group), "编辑框_源行", QRect(44, 11, 32, 20));
    place(new QLabel(QStringLiteral("列："), group), "标签2", QRect(85, 8, 32, 24));
    columns_edit_ =
        place(new QLineEdit(QStringLiteral("10"), group), "编辑框_源列", QRect(122, 11, 32, 20));
    place(new QLabel(QStringLiteral("宽："), group), "标签3", QRect(8, 41, 32, 20));
    width_edit_ =
        place(new QLineEdit(QStringLiteral("40"), group), "编辑框_源列宽", QRect(33, 42, 40, 20));
    auto* set_up = place(new QPushButton(QStringLiteral("1.设置表格"), group), "按钮_设置源表行列",
                         QRect(71, 40, 80, 24));
    auto* import = place(new QPushButton(QStringLiteral("2.导入数据"), group), "按钮_导入数据",
                         QRect(71, 68, 80, 24));
    key_box_ = place(new QCheckBox(QStringLiteral("关键列号："), group), "选择框_关键列",
                     QRect(32, 96, 120, 16));
    key_edit_ =
        place(new QLineEdit(QStringLiteral("1"), group), "编辑框_关键列号", QRect(112, 96, 40, 16));
    key_edit_->raise(); // it lies over the check box's right end
    // Hidden until the key check box is ticked; the toggled connection below shows and hides it.
    key_edit_->hide();
    auto* set_key = place(new QPushButton(QStringLiteral("3.设置关键列"), group), "按钮_设置关键列",
                          QRect(71, 112, 80, 24));
    auto* close_button = place(new QPushButton(QStringLiteral("4.关闭"), group), "按钮_关闭",
                               QRect(71, 144, 80, 24));

    // The edit boxes are narrow: show their numbers from the first digit, in a font
    // that shows them whole.
    for (QLineEdit* e : {rows_edit_, columns_edit_, width_edit_, key_edit_}) {
        e->setTextMargins(-1, 0, -1, 0);
        e->setCursorPosition(0);
        fit_line_edit_font(e);
    }
    // The first row of controls starts 8 pixels below the title's line.
    fit_group_title(group, 8);

    connect(set_up, &QPushButton::clicked, this, &ManualImportWindow::set_up_table);
    connect(import, &QPushButton::clicked, this, &ManualImportWindow::paste_table);
    connect(key_box_, &QCheckBox::toggled, key_edit_, &QWidget::setVisible);
    connect(set_key, &QPushButton::clicked, this, &ManualImportWindow::set_key_column);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);

    // Sized here, and again once the first show has been processed (see showEvent).
    apply_outer_size(this, outer_size);
}

void ManualImportWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show re-applies the size; later shows keep whatever size the window has.
    if (framed_) return;
    framed_ = true;
    // A zero-delay timer runs the resize from the event loop, after the show event has been
    // handled.
    QTimer::singleShot(0, this, [this] { apply_outer_size(this, outer_size); });
}

void ManualImportWindow::set_up_table() {
    GridTable& table = grid_.table();
    table.begin_bulk();
    table.reset();
    // Down to the corner cell, then out to the size asked for.
    while (table.col_count() > 1)
        table.delete_column(0);
    // Repeatedly deleting index 0 leaves only the last column and the last row, the corner cell,
    // whatever the table held.
    while (table.row_count() > 1)
        table.delete_row(0);

    const double rows = leading_number(rows_edit_->text());
    // For rows 1000 and 1 row present, 1000 rows are appended; the columns below are counted the
    // same way.
    for (long long n = missing_count(rows, table.row_count(), max_rows); n > 0; --n)
        table.insert_row();
    const double columns = leading_number(columns_edit_->text());
    for (long long n = missing_count(columns, table.col_count(), max_columns); n > 0; --n)
        table.insert_column();

    // Every column, the row titles included, takes the width typed.
    const int width =
        int(std::clamp<long long>(leading_integer(width_edit_->text()), 0, QWIDGETSIZE_MAX));
    // The widths cover the title column plus the typed number of columns, never past the table:
    // columns 10 gives 11, so columns 0 to 10 get the width; a count of 0 sizes only the title
    // column, a negative one none.
    const long long sized = std::min<long long>(
        static_cast<long long>(std::trunc(std::min(columns, double(max_columns)) + 1)),
        table.col_count());
    for (long long k = 1; k <= sized; ++k)
        table.set_column_width(int(k - 1), width);

    // Row 0 and column 0 become the header row and header column.
    table.set_head_row_count(1);
    table.set_head_col_count(1);
    table.end_bulk();
}

void ManualImportWindow::paste_table() {
    // Declining the advice leaves the table untouched.
    if (!prompter_.confirm(kPasteAdvice, QStringLiteral("请认真阅读"))) return;

    grid_.select_range(0, 0, 0, 0);
    grid_.paste();
    // Lets the grid show the pasted cells before the clean-up.
    QCoreApplication::processEvents();

    // The first pasted line becomes the titles and leaves the data.
    GridTable& table = grid_.table();
    // Row 1 is copied over row 0 column by column and then deleted, so every later row moves up
    // one.
    for (int i = 0; i < table.col_count(); ++i)
        table.set_cell(0, i, table.get_cell(1, i));
    table.delete_row(1);
    // Empty rows and columns are then cleared by the grid procedure, which also receives AppState.
    clear_empty_rows_and_columns(table, state_);
}

void ManualImportWindow::set_key_column() {
    state_.key_column_on = key_box_->isChecked();
    // The typed key number is clamped into int range, so a very long number cannot overflow.
    state_.key_column =
        int(std::clamp<long long>(leading_integer(key_edit_->text()), INT_MIN, INT_MAX));
}

} // namespace vx
