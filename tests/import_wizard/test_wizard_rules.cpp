// The closing step's column count and names.

#include "import_wizard/wizard_rules.h"

#include <QTest>

using vx::settle_field_names;

// settle_field_names takes the typed text and adjusts both the column count and the names in
// place.
class TestWizardRules : public QObject {
    Q_OBJECT
private slots:
    // A positive typed count replaces the chosen one. It is read as a leading number, with
    // full-width digits and spaces allowed and fractions cut. Zero, negative or non-numeric text
    // keeps names.size(). Added columns, and empty or repeated names, become 列 plus their 1-based
    // position.
    void settle_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        const QStringList three{"姓名", "班级", "成绩"};
        QTest::newRow("as chosen") << "3" << three << 3 << three;
        QTest::newRow("typed up") << "5" << three << 5
                                  << QStringList{"姓名", "班级", "成绩", "列4", "列5"};
        QTest::newRow("typed down") << "2" << three << 2 << QStringList{"姓名", "班级"};
        QTest::newRow("fraction truncated") << "2.9" << three << 2 << QStringList{"姓名", "班级"};
        QTest::newRow("full-width digits") << "　２" << three << 2 << QStringList{"姓名", "班级"};
        QTest::newRow("zero keeps the choice") << "0" << three << 3 << three;
        QTest::newRow("negative keeps the choice") << "-4" << three << 3 << three;
        QTest::newRow("letters keep the choice") << "abc" << three << 3 << three;
        QTest::newRow("repeated and empty names")
            << "4" << QStringList{"A", "", "A", "B"} << 4 << QStringList{"A", "列2", "列3", "B"};
        // The generated name is compared with the later entries only, as the grid's own
        // title rule does: a column already titled 列3 then shares it.
        QTest::newRow("generated name meets an earlier one")
            << "3" << QStringList{"列3", "x", "x"} << 3 << QStringList{"列3", "x", "列3"};
        // Here expected is empty, so only the list size is checked against the capped count.
        QTest::newRow("huge count is capped")
            << "1e12" << QStringList{"A"} << vx::max_import_columns << QStringList();
    }
    void settle() {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        // column_count starts as the number of chosen names and comes back changed.
        int column_count = names.size();
        settle_field_names(typed, column_count, names);
        QCOMPARE(column_count, count);
        if (!expected.isEmpty())
            QCOMPARE(names, expected);
        else
            QCOMPARE(names.size(), count);
    }

    // The sheet name goes inside square brackets with a trailing $, and its space is not quoted.
    // table_select uses the name alone, so an empty name leaves empty brackets.
    void base_selects() {
        QCOMPARE(vx::sheet_select("成绩 表"), QString("select *  from [成绩 表$]"));
        QCOMPARE(vx::table_select(""), QString("select *  from []"));
    }
};

QTEST_GUILESS_MAIN(TestWizardRules)
#include "test_wizard_rules.moc"
