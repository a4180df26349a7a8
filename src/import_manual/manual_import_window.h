#pragma once
// The manual import: lays the grid out to a given size, pastes cells copied from any
// spreadsheet, makes the first pasted line the titles and cleans up; optionally sets the
// key column for the export to Access. Not modal: the main window stays usable.

#include <QWidget>

class QCheckBox;
class QLineEdit;

namespace vx {

class TableGrid;
struct AppState;
class Prompter;

class ManualImportWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize outer_size{358, 221};
    // Laying out more than a sheet can hold would only exhaust memory.
    static constexpr int max_rows = 1048576;
    static constexpr int max_columns = 16384;

    ManualImportWindow(TableGrid& grid, AppState& state, Prompter& prompter,
                       QWidget* owner = nullptr);

    void set_up_table();
    void paste_table();
    void set_key_column();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TableGrid& grid_;
    AppState& state_;
    Prompter& prompter_;
    QLineEdit* rows_edit_ = nullptr;
    QLineEdit* columns_edit_ = nullptr;
    QLineEdit* width_edit_ = nullptr;
    QCheckBox* key_box_ = nullptr;
    QLineEdit* key_edit_ = nullptr;
    bool framed_ = false;
};

} // namespace vx
