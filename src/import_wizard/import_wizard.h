#pragma once
// The layout, the choice and the closing step that the Excel and the Access import wizards
// share. Page 0 lists the sheets or tables as radio buttons, four to a row, and shows the
// chosen one's columns; page 1 is the condition builder. The closing step leaves in
// AppState what the load needs.

#include "services/widgets/eliding_button.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace vx {

class ConditionBuilder;
struct Workspace;

struct WizardLayout {
    QSize window;          // outer size
    QPoint tabs_origin;    // place of the tab control 选择夹1
    int count_edit_top;    // top of 编辑框1 on page 0
    QString count_caption; // what 标签2 says before the column list
};

class ImportWizardWindow : public QDialog {
    Q_OBJECT
public:
    ImportWizardWindow(Workspace& ws, const WizardLayout& layout, QWidget* parent);
    ~ImportWizardWindow() override;

    // True once the closing step has let the window go with a sheet or table chosen.
    bool completed() const { return completed_; }
    ConditionBuilder& conditions() { return *conditions_; }

    // The closing step: every way of closing the window (close box, Escape, the two
    // 关闭 buttons) comes here, and it refuses while nothing has been chosen.
    void reject() override;

protected:
    // Captions the template button with the first name and adds a copy for each further
    // name: four to a row, 100 pixels apart, rows 25 pixels apart. Tags count from 1.
    void make_choice_buttons(const QStringList& names);
    void show_page(int index);

    // The column names of the chosen sheet or table, in order; `number` is the button's tag.
    virtual QStringList read_fields(int number, const QString& name) = 0;
    virtual QString base_select(const QString& name) const = 0;
    // Lets go of what the wizard held open while it ran.
    virtual void release_sources() {}

    Workspace& ws_;

private:
    void choose(QRadioButton* button);
    void next_page();

    WizardLayout layout_;
    QTabWidget* tabs_;
    QLabel* title_label_;          // 标签1
    ElidingRadioButton* template_; // 单选框1
    QLabel* count_label_;          // 标签2
    QLineEdit* count_edit_;        // 编辑框1: enabled once something is chosen
    QLineEdit* key_edit_;          // 编辑框2
    QCheckBox* key_on_;            // 选择框1
    ConditionBuilder* conditions_;
    bool completed_ = false;
};

} // namespace vx
