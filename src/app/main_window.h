#pragma once
// The main window: the working grid, the progress bar, the five buttons, the grid's
// pop-up menu and the data components that the import and export procedures borrow.

#include "import_manual/manual_import_window.h"
#include "state/workspace.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QMenu;
class QProgressBar;
class QPushButton;

namespace vx {

struct AppState;
class Prompter;
class TableGrid;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize outer_size{780, 424};

    // `prompter` answers every dialog; without one the window shows Qt's dialogs.
    explicit MainWindow(AppState& state, Prompter* prompter = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    TableGrid* grid() const { return grid_; }
    QMenu* grid_menu() const { return menu_; }
    Workspace& workspace() { return workspace_; }
    // The open manual import window, or null.
    ManualImportWindow* manual_import_window() const { return manual_import_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_controls();
    void build_menu();
    void place_controls();
    void show_grid_menu(const QPoint& global_pos);
    void open_manual_import();
    QPushButton* add_button(const char* object_name, const QString& text, QRect place,
                            void (*procedure)(Workspace&));

    struct Components;
    AppState& state_;
    std::unique_ptr<Components> components_;
    Prompter* prompter_;
    Workspace workspace_;

    TableGrid* grid_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QMenu* menu_ = nullptr;
    QList<QPair<QWidget*, QRect>> right_column_; // buttons and where they stand
    QPointer<ManualImportWindow> manual_import_;
    QSize layout_base_; // the client size the places below are given for
    bool framed_ = false;
};

} // namespace vx
