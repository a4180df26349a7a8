/*
 * Base dialog for both imports: a fixed-size window with two tabs, the first offering one radio
 * button per sheet or table, the second the ConditionBuilder. A subclass calls make_choice_buttons
 * with the names; each click runs choose, which asks the subclass's read_fields for the columns
 * and writes table_name, field_names, column_count and query_sql into AppState. Closing through
 * reject settles the field names and key column, appends the conditions to query_sql, calls
 * release_sources and then closes. The count edit box being enabled is the sign that a choice was
 * made.
 */
#include "import_wizard.h"

#include "condition_builder.h"
#include "services/common/prompter.h"
#include "services/common/text.h"
#include "services/widgets/eliding_button.h"
#include "services/widgets/flow_label.h"
#include "state/app_state.h"
#include "state/workspace.h"
#include "wizard_rules.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <limits>

namespace vx {

namespace {

// Each choice button carries its 1-based number as text under this property.
const char* const tag_property = "tag";

template <typename W> W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y,
                    int width) {
    auto* b = place(new QPushButton(text, parent), name, x, y, width, 32);
    // Enter in an edit box must not press a button of the wizard.
    b->setAutoDefault(false);
    return b;
}

// Saturates a long long to int range rather than wrapping.
int clamp_to_int(long long v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace

ImportWizardWindow::ImportWizardWindow(Workspace& ws, const WizardLayout& layout, QWidget* parent)
    : QDialog(parent), ws_(ws), layout_(layout) {
    setWindowTitle(QString());
    setFixedSize(layout.window);

    tabs_ = place(new QTabWidget(this), "选择夹1", layout.tabs_origin.x(), layout.tabs_origin.y(),
                  488, 328);
    auto* choice_page = new QWidget;
    auto* condition_page = new QWidget;
    tabs_->addTab(choice_page, QString());
    tabs_->addTab(condition_page, QString());

    title_label_ = place(new QLabel(QStringLiteral("此excel表中共有如下的表："), choice_page),
                         "标签1", 8, 8, 440, 16);
    template_ = place(new ElidingRadioButton(choice_page), "单选框1", 16, 32, 80, 24);
    // The template button is the first choice, tag 1; make_choice_buttons copies it for the rest.
    template_->setProperty(tag_property, QStringLiteral("1"));
    connect(template_, &QRadioButton::clicked, this, [this] { choose(template_); });

    // The two sentences hold edit and check boxes in the gaps of their text; the text
    // flows around them. The column list at the end of 标签2 may be cut ("…"; the whole
    // list is the tooltip).
    auto* count_label =
        place(new FlowLabel(QStringLiteral("当前表单有           列数据！"), choice_page), "标签2",
              16, 142, 432, 48);
    count_label->set_line_count(3);
    count_label->set_elided_tail(true);
    count_label->hide();
    count_label_ = count_label;
    // Disabled until choose runs; next_page and reject test its enabled state to know whether
    // anything was chosen.
    count_edit_ = place(new QLineEdit(choice_page), "编辑框1", 80, layout.count_edit_top, 56, 20);
    count_edit_->hide();
    count_edit_->setEnabled(false);
    count_label->set_boxes({count_edit_});

    auto* rule = place(
        new FlowLabel(
            QStringLiteral("对excel表的要求是：表格第一行是标题行，标题行中间不能有空单元格。第    "
                           "列为关键列，   该列中某单元格无数据，则本行数据全不导入。"),
            choice_page),
        "标签3", 18, 197, 440, 24);
    rule->set_line_count(2);
    key_edit_ = place(new QLineEdit(QStringLiteral("1"), choice_page), "编辑框2", 401, 194, 24, 16);
    key_on_ = place(new QCheckBox(choice_page), "选择框1", 77, 209, 16, 16);
    rule->set_boxes({key_edit_, key_on_});

    auto* next = button(choice_page, "下一步按钮", QStringLiteral("下一步"), 147, 266, 88);
    auto* close_choice = button(choice_page, "按钮6", QStringLiteral("关闭"), 277, 266, 88);
    connect(next, &QPushButton::clicked, this, &ImportWizardWindow::next_page);
    connect(close_choice, &QPushButton::clicked, this, &QWidget::close);

    conditions_ = new ConditionBuilder(condition_page, ws.prompter);
    auto* back = button(condition_page, "上一步按钮", QStringLiteral("上一步"), 147, 266, 80);
    auto* close_conditions = button(condition_page, "按钮1", QStringLiteral("关闭"), 275, 266, 88);
    connect(back, &QPushButton::clicked, this, [this] { show_page(0); });
    connect(close_conditions, &QPushButton::clicked, this, &QWidget::close);

    show_page(0);
}

ImportWizardWindow::~ImportWizardWindow() = default;

void ImportWizardWindow::show_page(int index) {
    tabs_->setCurrentIndex(index);
}

void ImportWizardWindow::make_choice_buttons(const QStringList& names) {
    template_->setText(names.value(0));
    template_->refresh_tool_tip();
    template_->setProperty(tag_property, QStringLiteral("1"));
    QPoint previous = template_->pos();
    for (int k = 2; k <= names.size(); ++k) {
        // Copies share the template's parent, size and object name; only the tag and the text
        // differ.
        auto* copy = new ElidingRadioButton(names[k - 1], template_->parentWidget());
        copy->setObjectName(template_->objectName());
        copy->setProperty(tag_property, QString::number(k));
        copy->resize(template_->size());
        copy->refresh_tool_tip();
        // Four buttons a row, 100 pixels apart, rows 25 pixels apart: buttons 2 to 4 follow to the
        // right of the one before, and k = 5, where (5 - 1) % 4 is 0, returns to the template's x
        // one row lower.
        const QPoint at = (k - 1) % 4 != 0 ? QPoint(previous.x() + 100, previous.y())
                                           : QPoint(template_->x(), previous.y() + 25);
        copy->move(at);
        copy->show();
        connect(copy, &QRadioButton::clicked, this, [this, copy] { choose(copy); });
        previous = at;
    }
}

void ImportWizardWindow::choose(QRadioButton* button) {
    AppState& state = *ws_.state;
    const QString name = button->text();
    title_label_->setText(QStringLiteral("当前选中的是：") + name);
    state.table_name = name;
    count_label_->show();
    count_edit_->setEnabled(true);

    // The tag's number, e.g. '3', selects the sheet or table for read_fields.
    const int number = clamp_to_int(leading_integer(button->property(tag_property).toString()));
    const QStringList fields = read_fields(number, name);
    state.field_names = fields;
    conditions_->set_fields(fields);

    count_label_->setText(layout_.count_caption +
                          QStringLiteral("           列数据！各列字段如下：") +
                          fields.join(QLatin1Char(',')));
    count_edit_->show();
    count_edit_->setText(QString::number(fields.size()));
    // column_count is read back from the box, so here it equals the number of fields; reject reads
    // the box again, where the user may have changed it.
    state.column_count = clamp_to_int(leading_integer(count_edit_->text()));
    // The base query is set on every choice; the conditions are added only when the wizard closes.
    state.query_sql = base_select(name);
}

void ImportWizardWindow::next_page() {
    if (!count_edit_->isEnabled()) {
        ws_.prompter->message(QStringLiteral("你什么都没有选择，必须选择一个"));
        return;
    }
    show_page(1);
}

void ImportWizardWindow::reject() {
    if (completed_) { // the closing step has run; conditions are appended once only
        QDialog::reject();
        return;
    }
    // With nothing chosen the dialog shows a message and stays open.
    if (!count_edit_->isEnabled()) {
        ws_.prompter->message(QStringLiteral("你什么都没有单击，你必须单击一个"));
        return;
    }
    AppState& state = *ws_.state;
    settle_field_names(count_edit_->text(), state.column_count, state.field_names);
    state.key_column = clamp_to_int(leading_integer(key_edit_->text()));
    // The conditions go onto the query set by the last choice.
    state.query_sql = conditions_->append_conditions(state.query_sql);
    state.key_column_on = key_on_->isChecked();
    // The subclass's sources are released before the dialog closes.
    release_sources();
    completed_ = true;
    QDialog::reject();
}

} // namespace vx
