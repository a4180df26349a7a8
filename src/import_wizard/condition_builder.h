#pragma once
// The condition page of both import wizards: builds an optional WHERE text and an optional
// ORDER BY text from the chosen sheet's or table's column names. The texts are taken as
// the user leaves them; nothing is parsed or quoted here, and a text that is not valid SQL
// shows only when the load runs its query.

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace vx {

class Prompter;

class ConditionBuilder : public QObject {
    Q_OBJECT
public:
    // Builds the filter group 分组框1 and the sort group 分组框2 on `page`.
    ConditionBuilder(QWidget* page, Prompter* prompter);

    // Refills the field lists 组合框1 and 组合框2, in column order, and selects the first.
    void set_fields(const QStringList& names);

    void add_filter_condition(); // 按钮2
    void clear_filter();         // 按钮3
    void add_sort_key();         // 按钮5
    void clear_sort();           // 按钮4

    QString filter_text() const;
    QString sort_text() const;
    // The wizard's base SELECT followed by " " + filter text + " " + sort text.
    QString append_conditions(const QString& base_select) const;

private:
    Prompter* prompter_;
    QListWidget* connectors_; // 列表框2
    QComboBox* filter_field_; // 组合框1
    QListWidget* operators_;  // 列表框1
    QLineEdit* value_;        // 编辑框5
    QLineEdit* filter_;       // 编辑框3
    QComboBox* sort_field_;   // 组合框2
    QListWidget* directions_; // 列表框3
    QLineEdit* sort_;         // 编辑框4
};

} // namespace vx
