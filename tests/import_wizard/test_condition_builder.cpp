// The condition page: WHERE and ORDER BY texts built from picks and typed values.

#include "import_wizard/condition_builder.h"
#include "support/scripted_prompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using vx::ConditionBuilder;

namespace {

// Bundles a host widget, a prompter and the builder. Members are built in declaration order, so
// the widget and prompter exist before the builder takes their addresses. The builder's controls
// are found as children of the widget, and every Page starts with the same three fields.
struct Page {
    QWidget widget;
    vx::test::ScriptedPrompter prompter;
    ConditionBuilder builder{&widget, &prompter};

    Page() { builder.set_fields({"姓名", "班级", "成绩"}); }
    // Finds a control by object name among the widget's children. Q_ASSERT stops only debug builds
    // when the name is missing.
    template <typename T> T* find(const char* name) {
        auto* w = widget.findChild<T*>(QString::fromUtf8(name));
        Q_ASSERT(w);
        return w;
    }
    // Picks an item of a list box by its text; an empty text clears the selection.
    void pick(const char* list, const QString& item) {
        auto* l = find<QListWidget>(list);
        l->clearSelection();
        if (item.isNull()) return;
        const auto found = l->findItems(item, Qt::MatchExactly);
        Q_ASSERT(!found.isEmpty());
        l->setCurrentItem(found.first());
    }
    // Fills one condition's controls in turn: connector, field, operator and value. It then asks
    // the builder to add the condition.
    void condition(const QString& connector, const QString& field, const QString& op,
                   const QString& value) {
        pick("列表框2", connector);
        find<QComboBox>("组合框1")->setCurrentText(field);
        pick("列表框1", op);
        find<QLineEdit>("编辑框5")->setText(value);
        builder.add_filter_condition();
    }
};

} // namespace

class TestConditionBuilder : public QObject {
    Q_OBJECT
private slots:
    // The first condition is always " where 班级 > 5". The second appends connector, field, operator
    // and value with no separator of its own, so a missing connector or operator runs the parts
    // together.
    void filter_conditions_join_as_picked_data() {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("expected");
        QTest::newRow("and") << " and "
                             << " like "
                             << " where 班级 > 5 and 姓名 like '张%'";
        QTest::newRow("no connector runs together") << QString() << " like "
                                                    << " where 班级 > 5姓名 like '张%'";
        QTest::newRow("empty connector item") << ""
                                              << " like "
                                              << " where 班级 > 5姓名 like '张%'";
        QTest::newRow("no operator") << " or " << QString() << " where 班级 > 5 or 姓名'张%'";
    }
    // The connector list stays hidden until one condition has been added, and the first condition
    // ignores the connector.
    void filter_conditions_join_as_picked() {
        QFETCH(QString, connector);
        QFETCH(QString, op);
        QFETCH(QString, expected);
        Page page;
        auto* connectors = page.find<QListWidget>("列表框2");
        QVERIFY(connectors->isHidden());
        page.condition(QString(), "班级", " > ", "5");
        QCOMPARE(page.builder.filter_text(), QString(" where 班级 > 5"));
        QVERIFY(!connectors->isHidden());
        page.condition(connector, "姓名", op, "'张%'");
        QCOMPARE(page.builder.filter_text(), expected);
        QVERIFY(page.prompter.messages.isEmpty());
    }

    // A missing value yields one message, leaves the filter empty and keeps the connector list
    // hidden.
    void empty_value_changes_nothing() {
        Page page;
        page.pick("列表框1", " = ");
        page.builder.add_filter_condition();
        QCOMPARE(page.prompter.messages, QStringList{"请输入相关数据！"});
        QVERIFY(page.builder.filter_text().isEmpty());
        QVERIFY(page.find<QListWidget>("列表框2")->isHidden());
    }

    // After clear_filter the connector list stays visible and keeps its " and " selection. The
    // next condition therefore starts " where " followed by " and ", giving two spaces between
    // them.
    void cleared_filter_restarts_with_the_selected_connector() {
        Page page;
        page.condition(QString(), "班级", " > ", "5");
        page.condition(" and ", "成绩", " < ", "60");
        page.builder.clear_filter();
        QVERIFY(page.builder.filter_text().isEmpty());
        QVERIFY(!page.find<QListWidget>("列表框2")->isHidden());
        page.find<QLineEdit>("编辑框5")->setText("3");
        page.builder.add_filter_condition();
        QCOMPARE(page.builder.filter_text(), QString(" where  and 成绩 < 3"));
    }

    // A filter typed by hand into 编辑框3 is extended as it stands, with no " where " added.
    void hand_typed_filter_is_extended() {
        Page page;
        page.find<QLineEdit>("编辑框3")->setText("成绩>90");
        page.condition(" or ", "班级", " = ", "1");
        QCOMPARE(page.builder.filter_text(), QString("成绩>90 or 班级 = 1"));
    }

    // Sort keys are joined by commas after " ORDER BY ", each written as field, space, direction.
    // With no direction picked, the key ends in a bare space.
    void sort_keys() {
        Page page;
        page.find<QComboBox>("组合框2")->setCurrentText("班级");
        page.pick("列表框3", "ASC");
        page.builder.add_sort_key();
        page.find<QComboBox>("组合框2")->setCurrentText("成绩");
        page.pick("列表框3", "DESC");
        page.builder.add_sort_key();
        QCOMPARE(page.builder.sort_text(), QString(" ORDER BY 班级 ASC,成绩 DESC"));
        page.builder.clear_sort();
        page.pick("列表框3", QString());
        page.builder.add_sort_key();
        QCOMPARE(page.builder.sort_text(), QString(" ORDER BY 成绩 "));
    }

    // The result is the base, a space, the filter, a space and the sort text. With both parts
    // empty, that is the base plus two spaces.
    void appended_to_the_base_select() {
        Page page;
        QCOMPARE(page.builder.append_conditions("select *  from [a$]"),
                 QString("select *  from [a$]  "));
        page.condition(QString(), "成绩", " >= ", "60");
        page.builder.add_sort_key(); // first field, no direction picked
        QCOMPARE(page.builder.append_conditions("select *  from [a$]"),
                 QString("select *  from [a$]  where 成绩 >= 60  ORDER BY 姓名 "));
    }

    // Refilling the fields replaces the combo items and selects the first one. With no fields
    // left, the next condition has an empty field name.
    void refilled_fields_select_the_first() {
        Page page;
        page.builder.set_fields({"甲", "乙"});
        auto* combo = page.find<QComboBox>("组合框1");
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->currentText(), QString("甲"));
        page.builder.set_fields({});
        page.find<QLineEdit>("编辑框5")->setText("1");
        page.pick("列表框1", " = ");
        page.builder.add_filter_condition();
        QCOMPARE(page.builder.filter_text(), QString(" where  = 1"));
    }
};

QTEST_MAIN(TestConditionBuilder)
#include "test_condition_builder.moc"
