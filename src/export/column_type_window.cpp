#include "column_type_window.h"

#include "services/widgets/eliding_button.h"
#include "state/app_state.h"
#include "table/grid_table.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace vx {

namespace {

const char* const kTag = "tag";

constexpr int kFirstLeft = 16;
constexpr int kFirstTop = 40;
constexpr int kBoxWidth = 80;
constexpr int kBoxHeight = 24;
constexpr int kColumnStep = 100;
constexpr int kLineStep = 25;
constexpr int kBoxesPerLine = 4;

// A check box shows "&" as a mnemonic marker; a title is shown as it stands.
QString caption_text(const QString& title) {
    QString s = title;
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return s;
}

} // namespace

ColumnTypeWindow::ColumnTypeWindow(const GridTable& grid, AppState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("ColumnTypeWindow"));
    setWindowTitle(QString());
    setFixedSize(471, 226);
    move(50, 50);

    const QString notice = QStringLiteral(
        "设置以下各列是否为字符型的。除了数值型的外，一般都应设为字符型的。一定要注意！！！");
    auto* label = new QLabel(notice, this);
    label->setObjectName(QStringLiteral("标签1"));
    label->setGeometry(24, 8, 432, 24);
    // The notice has one line of the window's width; a wide font is made smaller rather
    // than cutting off its warning.
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(notice) > label->width() && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    label->setFont(font);

    auto* invert_button = new QPushButton(QStringLiteral("全选/全不选"), this);
    invert_button->setObjectName(QStringLiteral("按钮2"));
    invert_button->setGeometry(208, 168, 80, 24);
    invert_button->setAutoDefault(false);
    connect(invert_button, &QPushButton::clicked, this, [this] { invert_all(); });

    auto* close_button = new QPushButton(QStringLiteral("关闭"), this);
    close_button->setObjectName(QStringLiteral("按钮1"));
    close_button->setGeometry(328, 168, 88, 24);
    close_button->setAutoDefault(false);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);

    // One box per data column, four to a line; the window neither grows nor scrolls, so
    // past twenty columns the boxes run under the buttons and out of sight, as designed.
    const int col_count = grid.col_count();
    for (int i = 1; i < col_count; ++i) {
        // A long title ends in "…" and shows whole as the tooltip.
        auto* box = new ElidingCheckBox(caption_text(grid.get_cell(0, i)), this);
        box->setObjectName(QStringLiteral("选择框%1").arg(i));
        box->setProperty(kTag, QString::number(i));
        box->setChecked(true);
        const int slot = i - 1;
        box->setGeometry(kFirstLeft + kColumnStep * (slot % kBoxesPerLine),
                         kFirstTop + kLineStep * (slot / kBoxesPerLine), kBoxWidth, kBoxHeight);
        connect(box, &QCheckBox::clicked, this, [this, box] { box_clicked(box); });
        boxes_ << box;
    }

    // ColCount entries, all false, then every data column marked as text; the last entry
    // is read by nobody.
    state_.text_columns = QList<bool>(qMax(col_count, 0), false);
    for (int n = 1; n <= state_.column_count && n <= state_.text_columns.size(); ++n)
        state_.text_columns[n - 1] = true;
}

QCheckBox* ColumnTypeWindow::box_for_column(int n) const {
    const QString tag = QString::number(n);
    for (QCheckBox* box : boxes_)
        if (box->property(kTag).toString() == tag) return box;
    return nullptr;
}

void ColumnTypeWindow::box_clicked(QCheckBox* box) {
    bool ok = false;
    const int n = box->property(kTag).toString().toInt(&ok);
    if (ok && n >= 1 && n <= state_.text_columns.size())
        state_.text_columns[n - 1] = box->isChecked();
}

void ColumnTypeWindow::invert_all() {
    for (int n = 1; n <= state_.column_count; ++n) {
        QCheckBox* box = box_for_column(n);
        if (!box) continue; // column_count and the grid disagree: nothing to invert
        box->setChecked(!box->isChecked());
        if (n <= state_.text_columns.size()) state_.text_columns[n - 1] = box->isChecked();
    }
}

} // namespace vx
