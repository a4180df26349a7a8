/*
 * Lays out the filter and sort groups of a wizard's condition page and grows two SQL fragments
 * from the user's picks. Each press of the filter button appends connector, field, operator and
 * typed value to the WHERE edit box; each sort press appends field and direction to the ORDER BY
 * edit box. set_fields must fill both field lists first, and append_conditions reads the two edit
 * boxes as they stand, hand edits included. The builder is a QObject child of the page, so the
 * page owns it.
 */
#include "condition_builder.h"

#include "services/common/prompter.h"
#include "services/widgets/text_fit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace vx {

namespace {

template <typename W> W* place(W* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
    return w;
}

// Builds a single-selection list whose items all fit its height without scroll bars.
QListWidget* list_box(QWidget* parent, const char* name, const QStringList& items, int x, int y,
                      int w, int h) {
    auto* list = place(new QListWidget(parent), name, x, y, w, h);
    list->addItems(items);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every item shows without scrolling: the rows share the list's height, and the font
    // is made smaller where the rows are low (the seven operators in 80 pixels).
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    const int inner = h - 2 * list->frameWidth();
    // Example: 7 operators in 80 pixels with a 1-pixel frame give an inner height of 78 and rows
    // of 78 / 7 = 11, so a font above 10 pixels drops to 10, but never below kSmallestPixelSize;
    // an empty list counts as one item.
    const int row = std::max(1, inner / std::max(1, int(items.size())));
    QFont font = list->font();
    if (pixel_size_of(font) > row - 1) font.setPixelSize(std::max(row - 1, kSmallestPixelSize));
    list->setFont(font);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSizeHint(QSize(w - 2 * list->frameWidth(), row));
    return list;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* b = place(new QPushButton(text, parent), name, x, y, 80, 24);
    // Enter in the value box must not press a button.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* l = place(new QLabel(text, parent), name, x, y, w, h);
    l->setWordWrap(true);
    fit_label_font(l);
    return l;
}

// A list box contributes its selected item, or nothing when none is selected.
QString selected_text(const QListWidget* list) {
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Only the chosen item of a field list counts, never text typed into it.
QString selected_text(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? QString() : combo->itemText(combo->currentIndex());
}

} // namespace

ConditionBuilder::ConditionBuilder(QWidget* page, Prompter* prompter)
    : QObject(page), prompter_(prompter) {
    auto* filter_group =
        place(new QGroupBox(QStringLiteral("过滤条件"), page), "分组框1", 8, 0, 472, 152);
    // The first connector is blank, so a condition can be added with no joining word; the list
    // stays hidden until a first condition exists.
    connectors_ =
        list_box(filter_group, "列表框2",
                 {QString(), QStringLiteral(" and "), QStringLiteral(" or ")}, 8, 16, 48, 80);
    connectors_->hide();
    filter_field_ = place(new QComboBox(filter_group), "组合框1", 61, 24, 120, 20);
    // Each operator carries its own spaces, so field, operator and value join without adding any.
    operators_ = list_box(filter_group, "列表框1",
                          {QStringLiteral(" > "), QStringLiteral(" >= "), QStringLiteral(" = "),
                           QStringLiteral(" < "), QStringLiteral(" <= "), QStringLiteral(" <> "),
                           QStringLiteral(" like ")},
                          191, 8, 80, 80);
    value_ = place(new QLineEdit(filter_group), "编辑框5", 280, 16, 88, 20);
    auto* add_filter = button(filter_group, "按钮2", QStringLiteral("添加条件"), 380, 20);
    auto* clear_filter_button = button(filter_group, "按钮3", QStringLiteral("清除条件"), 380, 51);
    label(filter_group, "标签6", QStringLiteral("如果是文本，请用单引号引住。"), 285, 40, 80, 40);
    filter_ = place(new QLineEdit(filter_group), "编辑框3", 8, 99, 424, 24);
    label(filter_group, "标签4", QStringLiteral("例： where 班级>5 and 姓名 like '张%'"), 16, 123,
          424, 24);

    auto* sort_group =
        place(new QGroupBox(QStringLiteral("排序方式"), page), "分组框2", 8, 162, 472, 97);
    sort_field_ = place(new QComboBox(sort_group), "组合框2", 8, 17, 100, 20);
    directions_ = list_box(sort_group, "列表框3", {QStringLiteral("DESC"), QStringLiteral("ASC")},
                           128, 17, 100, 32);
    auto* add_sort = button(sort_group, "按钮5", QStringLiteral("添加条件"), 373, 17);
    auto* clear_sort_button = button(sort_group, "按钮4", QStringLiteral("清除条件"), 373, 48);
    sort_ = place(new QLineEdit(sort_group), "编辑框4", 8, 54, 312, 20);
    // The example stands below the sort text's edit box, not under it, on one line.
    label(sort_group, "标签5",
          QStringLiteral("ASC是升序,DESC是降序。例： ORDER BY 班级 ASC,成绩 DESC。"), 8, 75, 456,
          20);

    // The titles end above the first controls below them.
    fit_group_title(filter_group, 16);
    fit_group_title(sort_group, 17);

    connect(add_filter, &QPushButton::clicked, this, &ConditionBuilder::add_filter_condition);
    connect(clear_filter_button, &QPushButton::clicked, this, &ConditionBuilder::clear_filter);
    connect(add_sort, &QPushButton::clicked, this, &ConditionBuilder::add_sort_key);
    connect(clear_sort_button, &QPushButton::clicked, this, &ConditionBuilder::clear_sort);
}

void ConditionBuilder::set_fields(const QStringList& names) {
    for (QComboBox* combo : {filter_field_, sort_field_}) {
        combo->clear();
        combo->addItems(names);
        // An empty list leaves no current item, so selected_text gives an empty field name.
        combo->setCurrentIndex(names.isEmpty() ? -1 : 0);
    }
}

void ConditionBuilder::add_filter_condition() {
    const QString value = value_->text();
    // Only an empty value is refused; field and operator may still be unselected and then add
    // nothing.
    if (value.isEmpty()) {
        prompter_->message(QStringLiteral("请输入相关数据！"));
        return;
    }
    connectors_->show();
    QString filter = filter_->text();
    // Example: on an empty box with no connector chosen, 班级, ' > ' and 5 give ' where 班级 > 5';
    // then ' and ', 姓名, ' like ' and '张%' make ' where 班级 > 5 and 姓名 like '张%''. The chosen
    // connector stays selected for later additions.
    if (filter.isEmpty()) filter = QStringLiteral(" where ");
    filter += selected_text(connectors_) + selected_text(filter_field_) +
              selected_text(operators_) + value;
    filter_->setText(filter);
}

void ConditionBuilder::clear_filter() {
    filter_->clear();
}

void ConditionBuilder::add_sort_key() {
    // Field and direction are joined by a space even when one is unselected, e.g. '成绩 ' with no
    // direction chosen.
    const QString key =
        selected_text(sort_field_) + QStringLiteral(" ") + selected_text(directions_);
    const QString sort = sort_->text();
    // The first key opens with ' ORDER BY ' and later ones follow a comma: ' ORDER BY 班级 ASC,成绩
    // DESC'.
    sort_->setText(sort.isEmpty() ? QStringLiteral(" ORDER BY ") + key
                                  : sort + QStringLiteral(",") + key);
}

void ConditionBuilder::clear_sort() {
    sort_->clear();
}

QString ConditionBuilder::filter_text() const {
    return filter_->text();
}
QString ConditionBuilder::sort_text() const {
    return sort_->text();
}

QString ConditionBuilder::append_conditions(const QString& base_select) const {
    // Both fragments are added even when empty, so empty boxes leave the base followed by two
    // spaces.
    return base_select + QStringLiteral(" ") + filter_text() + QStringLiteral(" ") + sort_text();
}

} // namespace vx
