// The working table without a window: cells, positions outside the table, head counts,
// counts, widths where nothing measures, and nested bulks.

#include "support/grid_fixture.h"
#include "table/grid_table.h"

#include <QTest>

using vx::GridTable;
using vx::test::dump_grid;
using vx::test::fill_grid;

namespace {
// Four data rows and three data columns, every cell named after its place.
const QString kSheet = QStringLiteral("_|A|B|C/1|a1|b1|c1/2|a2|b2|c2/3|a3|b3|c3/4|a4|b4|c4");
} // namespace

class TestGridTable : public QObject {
    Q_OBJECT
private slots:
    void empty_cell_reads_as_empty_text();
    void outside_positions_are_ignored();
    void deleting_header_lowers_head_count();
    void counts_cut_extend_and_ignore_non_positive();
    void widths_where_nothing_measures();
    void only_the_outermost_bulk_shows();
};

void TestGridTable::empty_cell_reads_as_empty_text() {
    GridTable t;
    t.set_row_count(3);
    t.set_col_count(3);
    t.set_cell(2, 2, QStringLiteral("x"));
    t.set_cell(2, 2, QString());
    QCOMPARE(t.get_cell(1, 1), QString());
    QCOMPARE(t.get_cell(2, 2), QString());
    QCOMPARE(t.model().index(1, 1).data().toString(), QString());
}

void TestGridTable::outside_positions_are_ignored() {
    GridTable t;
    fill_grid(t, kSheet);
    const QString before = dump_grid(t);
    t.set_cell(-1, 1, QStringLiteral("x"));
    t.set_cell(5, 1, QStringLiteral("x"));
    t.set_cell(1, 4, QStringLiteral("x"));
    QVERIFY(!t.delete_row(5));
    QVERIFY(!t.delete_row(-1));
    QVERIFY(!t.delete_column(4));
    QVERIFY(!t.set_column_width(4, 10));
    QVERIFY(!t.set_column_width(-1, 10));
    QCOMPARE(dump_grid(t), before);
    QCOMPARE(t.get_cell(9, 9), QString());
    // A block written near the edge is cut there: the table never grows.
    t.write_block(4, 3, {{QStringLiteral("p"), QStringLiteral("q")}, {QStringLiteral("r")}});
    QCOMPARE(t.get_cell(4, 3), QStringLiteral("p"));
    QCOMPARE(t.row_count(), 5);
    QCOMPARE(t.col_count(), 4);
}

void TestGridTable::deleting_header_lowers_head_count() {
    GridTable t;
    fill_grid(t, QStringLiteral("_|A/1|a"));
    QVERIFY(t.delete_column(0));
    QCOMPARE(t.head_col_count(), 0);
    QCOMPARE(t.get_cell(0, 0), QStringLiteral("A"));
    QVERIFY(t.delete_row(0));
    QCOMPARE(t.head_row_count(), 0);
    QCOMPARE(t.get_cell(0, 0), QStringLiteral("a"));
    QVERIFY(t.delete_row(0));
    QCOMPARE(t.row_count(), 0);
    QCOMPARE(t.head_row_count(), 0);
    // An empty table takes rows and columns again; setting the head counts back
    // restores the usual layout.
    QVERIFY(t.insert_row());
    QVERIFY(t.insert_row());
    QVERIFY(t.insert_column());
    t.set_head_row_count(1);
    t.set_head_col_count(1);
    QCOMPARE(t.row_count(), 2);
    QCOMPARE(t.col_count(), 2);
    QCOMPARE(t.model().rowCount(), 1);
    QCOMPARE(t.model().columnCount(), 1);
}

void TestGridTable::counts_cut_extend_and_ignore_non_positive() {
    GridTable t;
    fill_grid(t, kSheet);
    t.set_row_count(0);
    t.set_col_count(-3);
    QCOMPARE(t.row_count(), 5);
    QCOMPARE(t.col_count(), 4);
    t.set_row_count(2);
    t.set_col_count(2);
    QCOMPARE(dump_grid(t), QStringLiteral("_|A/1|a1"));
    t.set_row_count(3);
    t.set_col_count(3);
    QCOMPARE(dump_grid(t), QStringLiteral("_|A|_/1|a1|_/_|_|_"));
    QCOMPARE(t.column_width_px(2), GridTable::default_col_width);
    t.set_row_count(1);
    t.set_head_row_count(1);
    QCOMPARE(t.model().rowCount(), 0);
    // A RowCount below HeadRowCount lowers it.
    GridTable h;
    h.set_row_count(1);
    h.set_head_row_count(5);
    QCOMPARE(h.head_row_count(), 1);
}

void TestGridTable::widths_where_nothing_measures() {
    GridTable t;
    fill_grid(t, QStringLiteral("_|A/1|a"));
    QVERIFY(t.insert_column(QStringLiteral("一个相当长的列标题"), 1));
    QCOMPARE(t.column_width_px(1), GridTable::default_col_width);
    QCOMPARE(t.text_width(QStringLiteral("一个相当长的文本")), 0);
    QVERIFY(t.set_column_width(2, -5));
    QCOMPARE(t.column_width_px(2), 0);
}

void TestGridTable::only_the_outermost_bulk_shows() {
    GridTable t;
    fill_grid(t, kSheet);
    int shown = 0;
    connect(&t, &GridTable::reshaped,
            [&](vx::Reshape how) { shown += how == vx::Reshape::BulkEnded; });
    t.begin_bulk();
    t.begin_bulk();
    t.insert_row(QStringLiteral("5"));
    t.end_bulk();
    QVERIFY(t.in_bulk());
    QCOMPARE(t.model().rowCount(), 4); // still as the views last saw it
    QCOMPARE(shown, 0);
    t.end_bulk();
    QVERIFY(!t.in_bulk());
    QCOMPARE(t.model().rowCount(), 5);
    QCOMPARE(shown, 1);
    t.end_bulk(); // one end too many changes nothing
    QCOMPARE(shown, 1);
}

QTEST_GUILESS_MAIN(TestGridTable)
#include "test_grid_table.moc"
