/*
 * Gives a QTableView the grid's look from three parts. A proxy style answers only the grid-line
 * colour hint, a delegate recolours the current cell's text, and the palette sets the cell and
 * selection colours.
 */
#include "grid_look.h"

#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vx {

namespace {

const QColor kLineColor(192, 192, 192);
const QColor kSelectionColor(48, 137, 202);
const QColor kCursorTextColor(Qt::red);

// Draws the grid lines in the grid's own colour.
class GridLineStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Every other hint goes to the base style unchanged.
        if (hint == SH_Table_GridLineColor) return int(kLineColor.rgba());
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Writes the cursor cell's text in red, selected or not.
class CursorCellDelegate : public QStyledItemDelegate {
public:
    explicit CursorCellDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Checked at each paint against the view's current index. Setting both Text and
        // HighlightedText keeps the text red whether the cell is selected or not.
        if (index == view_->currentIndex()) {
            option->palette.setColor(QPalette::Text, kCursorTextColor);
            option->palette.setColor(QPalette::HighlightedText, kCursorTextColor);
        }
    }

private:
    QTableView* view_;
};

} // namespace

void apply_grid_look(QTableView& view) {
    auto* style = new GridLineStyle;
    // setStyle does not take ownership, so the view is made the parent and the style is deleted
    // with it.
    style->setParent(&view);
    view.setStyle(style);
    view.setItemDelegate(new CursorCellDelegate(&view));

    QPalette pal = view.palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Highlight, kSelectionColor);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    view.setPalette(pal);

    view.setShowGrid(true);
    view.setGridStyle(Qt::SolidLine);
    // Without word wrap each cell stays on one line.
    view.setWordWrap(false);
}

} // namespace vx
