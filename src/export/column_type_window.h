#pragma once
// The window that marks which data columns of the grid are stored as text. It shows one
// check box per data column, captioned with the column's title, and keeps
// AppState::text_columns in step with the boxes. Both exports open it modally and read
// text_columns after it has closed.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vx {

class GridTable;
struct AppState;

class ColumnTypeWindow : public QDialog {
    Q_OBJECT
public:
    // Builds the boxes from the grid's titles and resets text_columns: every data
    // column starts as text.
    ColumnTypeWindow(const GridTable& grid, AppState& state, QWidget* parent = nullptr);

    // The box of data column n (1-based), found by its tag; null when there is none.
    QCheckBox* box_for_column(int n) const;

private:
    void box_clicked(QCheckBox* box);
    void invert_all();

    AppState& state_;
    QList<QCheckBox*> boxes_;
};

} // namespace vx
