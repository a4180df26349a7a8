// The grid over its table: the cursor after inserts and deletes, selection, the copy and
// paste text formats, sizes, colours and bulk filling as the view shows them.

#include "grid/grid_clipboard.h"
#include "grid/table_grid.h"
#include "support/grid_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>

using vx::TableGrid;
using vx::test::dump_grid;
using vx::test::fill_grid;

namespace {
// Four data rows and three data columns, every cell named after its place.
const QString kSheet = QStringLiteral("_|A|B|C/1|a1|b1|c1/2|a2|b2|c2/3|a3|b3|c3/4|a4|b4|c4");
} // namespace

class TestTableGrid : public QObject {
    Q_OBJECT
private slots:
    void starts_as_a_single_corner_cell();

    void insert_row_data();
    void insert_row();
    void insert_column_is_centred_and_as_wide_as_its_title();
    void a_view_measures_only_while_it_shows_the_table();
    void delete_row_data();
    void delete_row();
    void delete_column_keeps_cursor_column();
    void insert_and_delete_clear_the_selection();
    void deleting_several_equals_one_by_one_data();
    void deleting_several_equals_one_by_one();

    void select_range_data();
    void select_range();
    void select_all_takes_data_cells_only();

    void copy_text_data();
    void copy_text();
    void copy_without_selection_keeps_clipboard();
    void paste_data();
    void paste();
    void paste_without_cursor_starts_at_top_left_in_view();
    void clipboard_round_trip();
    void keys_copy_paste_clear_select_and_edit();

    void reset_keeps_shape_and_clears_everything_else_data();
    void reset_keeps_shape_and_clears_everything_else();
    void sizes();
    void titles_stay_in_place_while_cells_scroll();
    void colours_of_cursor_selection_and_lines();

    void bulk_fill_shows_once_and_keeps_cursor();
};

// A new grid holds only the corner cell. The title row and title column are its head rows and
// columns, and the model, which leaves out the title row, has no rows.
void TestTableGrid::starts_as_a_single_corner_cell() {
    TableGrid g;
    QCOMPARE(g.table().row_count(), 1);
    QCOMPARE(g.table().col_count(), 1);
    QCOMPARE(g.table().head_row_count(), 1);
    QCOMPARE(g.table().head_col_count(), 1);
    QCOMPARE(g.cursor_row(), -1);
    QCOMPARE(g.cursor_column(), -1);
    QCOMPARE(g.model()->rowCount(), 0);
}

void TestTableGrid::insert_row_data() {
    QTest::addColumn<int>("cursor_row");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("new_row");
    QTest::addColumn<int>("cursor_after");
    // The cursor keeps its number: inserting at the cursor puts it on the new row.
    QTest::newRow("at the cursor") << 3 << 3 << 3 << 3;
    QTest::newRow("above the cursor") << 3 << 1 << 1 << 3;
    // Without a position, the row is appended after row 4, making it row 5.
    QTest::newRow("no position appends") << 2 << -1 << 5 << 2;
    // Row 0 is the title row, so a position there also appends.
    QTest::newRow("header position appends") << 2 << 0 << 5 << 2;
    QTest::newRow("past the end appends") << 2 << 9 << 5 << 2;
    QTest::newRow("no cursor appends") << -1 << -1 << 5 << -1;
}

void TestTableGrid::insert_row() {
    QFETCH(int, cursor_row);
    QFETCH(int, position);
    QFETCH(int, new_row);
    QFETCH(int, cursor_after);
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.set_cursor(cursor_row, 2);
    // The table had five rows including the title row, so one insert gives six.
    QVERIFY(g.table().insert_row(QStringLiteral("T"), position));
    QCOMPARE(g.table().row_count(), 6);
    QCOMPARE(g.table().get_cell(new_row, 0), QStringLiteral("T"));
    for (int c = 1; c < 4; ++c)
        QCOMPARE(g.table().get_cell(new_row, c), QString());
    QCOMPARE(g.cursor_row(), cursor_after);
    // The rows below moved down whole.
    if (new_row < 5)
        QCOMPARE(g.table().get_cell(new_row + 1, 1), QStringLiteral("a%1").arg(new_row));
    // The new row is as high as the title row.
    QCOMPARE(g.rowHeight(new_row - 1), TableGrid::default_row_height);
}

void TestTableGrid::insert_column_is_centred_and_as_wide_as_its_title() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.set_cursor(1, 2);
    const QString title = QStringLiteral("一个相当长的列标题");
    QVERIFY(g.table().insert_column(title, 2));
    QCOMPARE(g.table().col_count(), 5);
    QCOMPARE(g.table().get_cell(0, 2), title);
    QCOMPARE(g.table().get_cell(0, 3), QStringLiteral("B"));
    QCOMPARE(g.table().get_cell(1, 3), QStringLiteral("b1"));
    QCOMPARE(g.cursor_column(), 2);
    const QModelIndex cell = g.model()->index(0, 1);
    // Model index (0, 1) is table cell (1, 2) in the new column. Columns inserted after the grid
    // was filled are centred.
    QCOMPARE(cell.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    // The new width must hold the title as the header's font measures it, with less than 30 pixels
    // of margin.
    const int needed = g.horizontalHeader()->fontMetrics().horizontalAdvance(title);
    QVERIFY2(g.table().column_width_px(2) >= needed && g.table().column_width_px(2) < needed + 30,
             qPrintable(QString::number(g.table().column_width_px(2))));
    // View column 1 is table column 2, because column 0 is drawn as the vertical header.
    QCOMPARE(g.columnWidth(1), g.table().column_width_px(2));
    // Columns of the starting layout are not centred; the others kept their widths.
    QVERIFY(g.model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() != int(Qt::AlignCenter));
    QCOMPARE(g.table().column_width_px(3), TableGrid::default_col_width);
}

// Measuring is done through the view attached to the table, so text widths and automatic column
// widths exist only while a view shows it.
void TestTableGrid::a_view_measures_only_while_it_shows_the_table() {
    vx::GridTable t;
    fill_grid(t, QStringLiteral("_|A/1|a"));
    const QString title = QStringLiteral("一个相当长的列标题");
    {
        TableGrid v(t);
        t.set_cell(1, 1, QStringLiteral("shown"));
        // A table write is seen at once through the view's model, at index (0, 0), which is table
        // cell (1, 1).
        QCOMPARE(v.model()->index(0, 0).data().toString(), QStringLiteral("shown"));
        QVERIFY(t.insert_column(title, 1));
        QVERIFY(t.column_width_px(1) > vx::GridTable::default_col_width);
        QCOMPARE(v.columnWidth(0), t.column_width_px(1));
        QVERIFY(t.text_width(title) > 0);
    }
    // The view is gone and the table outlives it, measuring nothing any more.
    QVERIFY(t.insert_column(title, 1));
    // With no view left, an inserted column falls back to the default width and text_width returns
    // 0.
    QCOMPARE(t.column_width_px(1), vx::GridTable::default_col_width);
    QCOMPARE(t.text_width(title), 0);
}

void TestTableGrid::delete_row_data() {
    QTest::addColumn<int>("cursor_row");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("cursor_after");
    // Deleting the cursor row leaves the cursor on row 2, which now holds what used to be row 3.
    QTest::newRow("on the cursor keeps its number") << 2 << 2 << 2;
    // Deleting the last row while the cursor is on it moves the cursor up to the new last row.
    QTest::newRow("last row with the cursor on it") << 4 << 4 << 3;
    // The cursor on row 4 ends on row 3, the new last row.
    QTest::newRow("above the cursor on the last row") << 4 << 1 << 3;
    QTest::newRow("below the cursor") << 1 << 3 << 1;
    QTest::newRow("no cursor") << -1 << 2 << -1;
}

void TestTableGrid::delete_row() {
    QFETCH(int, cursor_row);
    QFETCH(int, deleted);
    QFETCH(int, cursor_after);
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.set_cursor(cursor_row, 3);
    QVERIFY(g.table().delete_row(deleted));
    QCOMPARE(g.table().row_count(), 4);
    QCOMPARE(g.cursor_row(), cursor_after);
    // When there is a cursor, deleting a row keeps its column, 3.
    QCOMPARE(g.cursor_column(), cursor_after < 0 ? -1 : 3);
    // After the delete, rows 1 to 3 are all the data rows left, and none of them holds the deleted
    // row's text.
    for (int r = 1; r < 4; ++r)
        QVERIFY(g.table().get_cell(r, 1) != QStringLiteral("a%1").arg(deleted));
}

void TestTableGrid::delete_column_keeps_cursor_column() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.set_cursor(2, 3);
    // The cursor's column no longer exists, so the cursor moves to the new last column, 2.
    QVERIFY(g.table().delete_column(3)); // the last column, under the cursor
    QCOMPARE(g.cursor_column(), 2);
    // Deleting a column left of the cursor moves the cursor with its content, from column 2 to
    // column 1.
    QVERIFY(g.table().delete_column(1));
    QCOMPARE(g.cursor_column(), 1);
    QCOMPARE(g.table().get_cell(0, 1), QStringLiteral("B"));
    // Removing the only data column leaves no cursor: it would land in the header.
    QVERIFY(g.table().delete_column(1));
    QCOMPARE(g.table().col_count(), 1);
    QCOMPARE(g.cursor_row(), -1);
    QCOMPARE(g.cursor_column(), -1);
}

void TestTableGrid::insert_and_delete_clear_the_selection() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.select_range(1, 1, 2, 2);
    QVERIFY(g.selectionModel()->hasSelection());
    // An insert clears the whole selection instead of shifting it.
    g.table().insert_row();
    QVERIFY(!g.selectionModel()->hasSelection());
    g.select_range(1, 1, 2, 2);
    g.table().delete_column(3);
    QVERIFY(!g.selectionModel()->hasSelection());
}

void TestTableGrid::deleting_several_equals_one_by_one_data() {
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<QList<int>>("cursor");
    // Each row gives whether rows (true) or columns (false) are deleted, the positions to delete,
    // and the cursor as {row, column}.
    QTest::newRow("rows around the cursor") << true << QList<int>{1, 3} << QList<int>{2, 2};
    QTest::newRow("rows under a cursor on the last")
        << true << QList<int>{4, 2} << QList<int>{4, 1};
    QTest::newRow("every data row") << true << QList<int>{1, 2, 3, 4} << QList<int>{3, 3};
    // Position 0 is the title row. Repeats, positions past the end and -1 must count for nothing.
    QTest::newRow("header row, repeats, outside")
        << true << QList<int>{0, 0, 2, 9, -1} << QList<int>{1, 1};
    QTest::newRow("columns") << false << QList<int>{3, 1} << QList<int>{1, 3};
    QTest::newRow("header column") << false << QList<int>{0, 2} << QList<int>{2, 2};
    QTest::newRow("nothing") << false << QList<int>{} << QList<int>{2, 2};
}

void TestTableGrid::deleting_several_equals_one_by_one() {
    QFETCH(bool, rows);
    QFETCH(QList<int>, positions);
    QFETCH(QList<int>, cursor);
    TableGrid batch, single;
    // Both grids start from the same table, cursor and selection, so any difference comes from how
    // the deletions are made.
    for (TableGrid* g : {&batch, &single}) {
        fill_grid(g->table(), kSheet);
        g->set_cursor(cursor[0], cursor[1]);
        g->select_range(1, 1, 2, 2);
    }
    // delete_rows and delete_columns return how many rows or columns they removed.
    const int gone =
        rows ? batch.table().delete_rows(positions) : batch.table().delete_columns(positions);
    // One by one from the highest position down, so the others do not move.
    QList<int> sorted = positions;
    // Sorting downwards and dropping repeats turns {0, 0, 2, 9, -1} into {9, 2, 0, -1}. Each
    // delete_row reports true only for a row it removed, so the sum counts the rows actually
    // deleted.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    int expected_gone = 0;
    for (int p : sorted)
        expected_gone += (rows ? single.table().delete_row(p) : single.table().delete_column(p));
    QCOMPARE(gone, expected_gone);
    QCOMPARE(dump_grid(batch.table()), dump_grid(single.table()));
    QCOMPARE(batch.cursor_row(), single.cursor_row());
    QCOMPARE(batch.cursor_column(), single.cursor_column());
    QCOMPARE(batch.table().head_row_count(), single.table().head_row_count());
    QCOMPARE(batch.table().head_col_count(), single.table().head_col_count());
    QCOMPARE(batch.model()->rowCount(), single.model()->rowCount());
    QCOMPARE(batch.model()->columnCount(), single.model()->columnCount());
    // The selection must be cleared only when something was deleted; the "nothing" case leaves it
    // alone.
    if (expected_gone > 0) QVERIFY(!batch.selectionModel()->hasSelection());
}

void TestTableGrid::select_range_data() {
    QTest::addColumn<QList<int>>("range");
    // The range is given in table coordinates, row 0 and column 0 being the titles.
    QTest::addColumn<QString>("selected"); // "top,left,bottom,right" or empty
    // A range lying wholly in the titles is raised to the first data cell, (1, 1).
    QTest::newRow("corner selects the first data cell") << QList<int>{0, 0, 0, 0} << "1,1,1,1";
    QTest::newRow("plain block") << QList<int>{2, 1, 3, 2} << "2,1,3,2";
    QTest::newRow("header indexes raised") << QList<int>{0, 2, 2, 0} << "1,1,2,2";
    // A last row or column past the grid is cut to the last one there, row 4 and column 3.
    QTest::newRow("last cut to the grid") << QList<int>{3, 2, 99, 99} << "3,2,4,3";
    QTest::newRow("all -1 clears") << QList<int>{-1, -1, -1, -1} << "";
    // A range that starts past the grid selects nothing and clears the earlier selection.
    QTest::newRow("past the grid selects nothing") << QList<int>{7, 1, 9, 2} << "";
}

void TestTableGrid::select_range() {
    QFETCH(QList<int>, range);
    QFETCH(QString, selected);
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.set_cursor(4, 3);
    // Everything is selected first, so the cases that expect nothing show that the earlier
    // selection was cleared.
    g.select_range(1, 1, 4, 3);
    g.select_range(range[0], range[1], range[2], range[3]);
    const QItemSelection sel = g.selectionModel()->selection();
    if (selected.isEmpty()) {
        QVERIFY(sel.isEmpty());
    } else {
        QCOMPARE(sel.size(), 1);
        const QItemSelectionRange& r = sel.first();
        // Model indexes are one less than table numbers, so one is added back before comparing.
        QCOMPARE(QStringLiteral("%1,%2,%3,%4")
                     .arg(r.top() + 1)
                     .arg(r.left() + 1)
                     .arg(r.bottom() + 1)
                     .arg(r.right() + 1),
                 selected);
    }
    // Selecting a range never moves the cursor.
    QCOMPARE(g.cursor_row(), 4);
    QCOMPARE(g.cursor_column(), 3);
}

void TestTableGrid::select_all_takes_data_cells_only() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.select_all();
    // The copied text holds only the data cells: cells are joined by TAB, rows by a line break,
    // and there is no trailing line break or title.
    QCOMPARE(g.selection_text(), QStringLiteral("a1\tb1\tc1\na2\tb2\tc2\na3\tb3\tc3\na4\tb4\tc4"));
}

void TestTableGrid::copy_text_data() {
    QTest::addColumn<QString>("sheet");
    // The positions are table coordinates; the loop below subtracts one from each to get model
    // indexes.
    QTest::addColumn<QList<int>>("blocks"); // groups of four: first row, column, last row, column
    QTest::addColumn<QString>("text");
    // An empty selected cell is copied as a single space.
    QTest::newRow("empty cell becomes a space")
        << "_|A|B/1|a|_/2|c|d" << QList<int>{1, 1, 2, 2} << "a\t \nc\td";
    QTest::newRow("single cell") << "_|A|B/1|a|_/2|c|d" << QList<int>{2, 2, 2, 2} << "d";
    // Two blocks: the cells between them write nothing, their TABs stay.
    QTest::newRow("cells outside the selection")
        << "_|A|B|C/1|a|b|c/2|d|e|f" << QList<int>{1, 1, 1, 1, 2, 3, 2, 3} << "a\t\t\n\t\tf";
    QTest::newRow("text kept as it is")
        << "_|A/1|Smith, John/2| x " << QList<int>{1, 1, 2, 1} << "Smith, John\n x ";
}

void TestTableGrid::copy_text() {
    QFETCH(QString, sheet);
    QFETCH(QList<int>, blocks);
    QFETCH(QString, text);
    TableGrid g;
    fill_grid(g.table(), sheet);
    QItemSelection sel;
    // Only complete groups of four are used, so trailing values that do not fill a group are
    // ignored.
    for (qsizetype i = 0; i + 3 < blocks.size(); i += 4)
        sel.select(g.model()->index(blocks[i] - 1, blocks[i + 1] - 1),
                   g.model()->index(blocks[i + 2] - 1, blocks[i + 3] - 1));
    g.selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    g.copy_selection();
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied, text);
    // The copied text must contain no NUL character, wherever it came from.
    QVERIFY(!copied.contains(QChar(0)));
}

void TestTableGrid::copy_without_selection_keeps_clipboard() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    g.set_cursor(1, 1);
    // With only a cursor and no selection, copying does nothing, so the clipboard keeps its old
    // text.
    g.copy_selection();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void TestTableGrid::paste_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    // Every data cell holds ".", so a cell that pasting empties shows as "_", while an untouched
    // cell keeps ".".
    const QString base = QStringLiteral("_|A|B|C|D/1|.|.|.|./2|.|.|.|./3|.|.|.|.");
    // The sheet column is added last, so each row below puts base after the expected text to match
    // the order of the columns.
    QTest::addColumn<QString>("sheet");
    // Text with a TAB anywhere is cut at TABs only: commas stay inside their values.
    QTest::newRow("comma kept when a TAB is present")
        << "x,y\tz" << 2 << 2 << "_|A|B|C|D/1|.|.|.|./2|.|x,y|z|./3|.|.|.|." << base;
    QTest::newRow("values with commas from a spreadsheet")
        << "Smith, John\t1,234.5\nLee, Ann\t7" << 1 << 1
        << "_|A|B|C|D/1|Smith, John|1,234.5|.|./2|Lee, Ann|7|.|./3|.|.|.|." << base;
    // Without any TAB, commas cut; pieces past the last column are lost.
    QTest::newRow("commas cut text without TAB")
        << "x,y,z" << 2 << 3 << "_|A|B|C|D/1|.|.|.|./2|.|.|x|y/3|.|.|.|." << base;
    // Spreadsheets quote a cell that holds a TAB, a line break or a quote.
    QTest::newRow("quoted cells from a spreadsheet")
        << "\"a\tb, c\"\tz\r\n\"x\ny\"\t\"say \"\"hi\"\"\" \r\n"
        << 1 << 1 << "_|A|B|C|D/1|a\tb, c|z|.|./2|x\ny|say \"hi\"|.|./3|.|.|.|." << base;
    // "\"5\" inch" keeps its quotes because they do not enclose the whole cell. The quote before
    // "open" finds no closing one, so the TAB after it still splits the text, and "q\"\"" stays as
    // it is.
    QTest::newRow("quotes that do not enclose a cell stay")
        << "\"5\" inch\t\"open\tq\"\"" << 1 << 1
        << "_|A|B|C|D/1|\"5\" inch|\"open|q\"\"|./2|.|.|.|./3|.|.|.|." << base;
    // A line break at the end adds no empty line, so row 3 is untouched, unlike the empty line in
    // the middle two rows below.
    QTest::newRow("CR LF line ends") << "a\r\nb\r\n"
                                     << 1 << 1 << "_|A|B|C|D/1|a|.|.|./2|b|.|.|./3|.|.|.|." << base;
    // Pieces are trimmed of whitespace, including \v and \f. The empty piece between the two TABs
    // clears column 2.
    QTest::newRow("pieces trimmed")
        << "  a \t\t\vb\f " << 1 << 1 << "_|A|B|C|D/1|a|_|b|./2|.|.|.|./3|.|.|.|." << base;
    // An empty line clears only the cell at the cursor column, (2, 2), and leaves the rest of that
    // row alone.
    QTest::newRow("empty line clears its first cell")
        << "a\n\nc" << 1 << 2 << "_|A|B|C|D/1|.|a|.|./2|.|_|.|./3|.|c|.|." << base;
    // Four lines start at row 2 of a three-row grid, so only rows 2 and 3 are written.
    QTest::newRow("lines past the last row dropped")
        << "1\n2\n3\n4" << 2 << 4 << "_|A|B|C|D/1|.|.|.|./2|.|.|.|1/3|.|.|.|2" << base;
    QTest::newRow("empty text writes nothing") << "" << 1 << 1 << base << base;
    // Pasting at column 1 never writes column 0, so row 3's title stays.
    QTest::newRow("row titles untouched")
        << "q" << 3 << 1 << "_|A|B|C|D/1|.|.|.|./2|.|.|.|./3|q|.|.|." << base;
}

void TestTableGrid::paste() {
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, expected);
    QFETCH(QString, sheet);
    TableGrid g;
    fill_grid(g.table(), sheet);
    g.set_cursor(row, column);
    QGuiApplication::clipboard()->setText(text);
    g.paste();
    QCOMPARE(dump_grid(g.table()), expected);
    QCOMPARE(g.table().row_count(), 4); // the grid never grows by pasting
    // One title column plus four data columns gives five.
    QCOMPARE(g.table().col_count(), 5);
}

void TestTableGrid::paste_without_cursor_starts_at_top_left_in_view() {
    TableGrid g;
    g.resize(300, 200);
    g.table().set_row_count(200);
    g.table().set_col_count(4);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // With no cursor, the paste starts at the top-left data cell in view, which is (1, 1) before
    // any scrolling.
    g.paste_text(QStringLiteral("top"));
    QCOMPARE(g.table().get_cell(1, 1), QStringLiteral("top"));
    g.scrollTo(g.model()->index(150, 0), QAbstractItemView::PositionAtTop);
    // rowAt(0) is the model row at the top of the viewport; adding one gives the table row.
    const int first_in_view = g.rowAt(0) + 1;
    QVERIFY(first_in_view > 100);
    g.paste_text(QStringLiteral("scrolled"));
    QCOMPARE(g.table().get_cell(first_in_view, 1), QStringLiteral("scrolled"));
}

void TestTableGrid::clipboard_round_trip() {
    TableGrid g;
    // The copied block is rows 1 to 2 and columns 1 to 3. It contains empty cells and "1,5".
    fill_grid(g.table(), QStringLiteral("_|A|B|C/1|中文|_|1,5/2|x y|z|_/3|_|_|_/4|_|_|_"));
    g.select_range(1, 1, 2, 3);
    g.copy_selection();
    g.set_cursor(3, 1);
    // Pasting at row 3 puts the block's two rows on rows 3 and 4. Because the copied text contains
    // TABs, the comma in "1,5" does not split it.
    g.paste();
    // The spaces that stand for empty cells are trimmed away again.
    QCOMPARE(dump_grid(g.table()),
             QStringLiteral("_|A|B|C/1|中文|_|1,5/2|x y|z|_/3|中文|_|1,5/4|x y|z|_"));
}

void TestTableGrid::keys_copy_paste_clear_select_and_edit() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.setFocus();

    // Ctrl+C takes the whole selected block, not only the cursor cell.
    g.set_cursor(1, 1);
    g.select_range(1, 1, 2, 2);
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier);
    // Two rows of two cells each, joined as the copy format always joins them.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a1\tb1\na2\tb2"));

    // Ctrl+V pastes it at the cursor, as the menu's paste does.
    g.set_cursor(3, 2);
    QTest::keyClick(&g, Qt::Key_V, Qt::ControlModifier);
    // The 2 x 2 block lands on rows 3 to 4 and columns 2 to 3.
    QCOMPARE(dump_grid(g.table()),
             QStringLiteral("_|A|B|C/1|a1|b1|c1/2|a2|b2|c2/3|a3|a1|b1/4|a4|a2|b2"));

    // Delete empties the selected data cells; the titles in row 0 and column 0 stay.
    g.select_range(1, 2, 4, 3);
    QTest::keyClick(&g, Qt::Key_Delete);
    QCOMPARE(dump_grid(g.table()), QStringLiteral("_|A|B|C/1|a1|_|_/2|a2|_|_/3|a3|_|_/4|a4|_|_"));

    // Ctrl+A selects every data cell, and Delete then leaves only the titles.
    QTest::keyClick(&g, Qt::Key_A, Qt::ControlModifier);
    // Four data rows times three data columns gives twelve indexes; no title cell is among them.
    QCOMPARE(g.selectionModel()->selectedIndexes().size(), 4 * 3);
    QTest::keyClick(&g, Qt::Key_Delete);
    QCOMPARE(dump_grid(g.table()), QStringLiteral("_|A|B|C/1|_|_|_/2|_|_|_/3|_|_|_/4|_|_|_"));

    // F2 opens the cursor cell for editing.
    g.set_cursor(2, 2);
    QTest::keyClick(&g, Qt::Key_F2);
    // The editor shows up as the widget at the current index.
    QVERIFY(g.indexWidget(g.currentIndex()) != nullptr);
}

void TestTableGrid::reset_keeps_shape_and_clears_everything_else_data() {
    QTest::addColumn<bool>("in_bulk");
    // The reset is tried both alone and between begin_bulk and end_bulk, and both must give the
    // same result.
    QTest::newRow("alone") << false;
    QTest::newRow("inside a bulk") << true;
}

void TestTableGrid::reset_keeps_shape_and_clears_everything_else() {
    QFETCH(bool, in_bulk);
    TableGrid g;
    fill_grid(g.table(), kSheet);
    // The widths set here include column 0, so the reset must also restore the vertical header's
    // width.
    g.table().set_column_width(2, 111);
    g.table().set_column_width(0, 33);
    g.setRowHeight(1, 70);
    g.set_cursor(2, 2);
    g.select_range(1, 1, 2, 2);
    if (in_bulk) g.table().begin_bulk();
    g.table().reset();
    if (in_bulk) g.table().end_bulk();
    // The reset keeps the row and column counts but empties every cell, including all the titles.
    QCOMPARE(g.table().row_count(), 5);
    QCOMPARE(g.table().col_count(), 4);
    QCOMPARE(dump_grid(g.table()), QStringLiteral("_|_|_|_/_|_|_|_/_|_|_|_/_|_|_|_/_|_|_|_"));
    QCOMPARE(g.table().column_width_px(2), TableGrid::default_col_width);
    QCOMPARE(g.columnWidth(1), TableGrid::default_col_width);
    // Column 0 is drawn as the vertical header, so its width after the reset is the default column
    // width.
    QCOMPARE(g.verticalHeader()->width(), TableGrid::default_col_width);
    QCOMPARE(g.rowHeight(1), TableGrid::default_row_height);
    QCOMPARE(g.cursor_row(), -1);
    QVERIFY(!g.selectionModel()->hasSelection());
    // Head row and column counts return to one each.
    QCOMPARE(g.table().head_row_count(), 1);
    QCOMPARE(g.table().head_col_count(), 1);
}

void TestTableGrid::sizes() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    // The title row is drawn as the horizontal header, at the default row height.
    QCOMPARE(g.horizontalHeader()->height(), TableGrid::default_row_height);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(g.rowHeight(r), TableGrid::default_row_height);
    QCOMPARE(g.columnWidth(0), TableGrid::default_col_width);
    // Narrow widths are kept exactly (Qt would clamp them to a minimum section size),
    // and column 0 is the row-title column.
    QVERIFY(g.table().set_column_width(3, 5));
    // Table column 3 is view column 2.
    QCOMPARE(g.columnWidth(2), 5);
    QVERIFY(g.table().set_column_width(0, 40));
    QCOMPARE(g.verticalHeader()->width(), 40);
    QCOMPARE(g.table().column_width_px(0), 40);
    // A width of 0 is accepted and stored as it is.
    QVERIFY(g.table().set_column_width(1, 0));
    QCOMPARE(g.table().column_width_px(1), 0);
}

void TestTableGrid::titles_stay_in_place_while_cells_scroll() {
    TableGrid g;
    g.table().set_row_count(200);
    g.table().set_col_count(40);
    // Titles T1 to T39 fill the title row, and each row title is its own row number, so a header's
    // text shows which table row it belongs to.
    for (int c = 1; c < 40; ++c)
        g.table().set_cell(0, c, QStringLiteral("T%1").arg(c));
    for (int r = 1; r < 200; ++r)
        g.table().set_cell(r, 0, QString::number(r));
    g.resize(400, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const QRect top = g.horizontalHeader()->geometry(), side = g.verticalHeader()->geometry();
    // Model row 150 is table row 151, which scrolls both ways, well past the first screen.
    g.scrollTo(g.model()->index(150, 30), QAbstractItemView::PositionAtTop);
    QCOMPARE(g.horizontalHeader()->geometry(), top);
    QCOMPARE(g.verticalHeader()->geometry(), side);
    // The titles scroll along with their cells: the first ones in view belong to the
    // first row and column in view.
    const int first_row = g.rowAt(0), first_column = g.columnAt(0);
    QVERIFY(first_row > 100 && first_column > 10);
    QCOMPARE(g.verticalHeader()->logicalIndexAt(0), first_row);
    QCOMPARE(g.horizontalHeader()->logicalIndexAt(0), first_column);
    // Model row i is table row i + 1, whose title was set to its own number, so the header text is
    // first_row + 1.
    QCOMPARE(g.model()->headerData(first_row, Qt::Vertical, Qt::DisplayRole).toString(),
             QString::number(first_row + 1));
}

void TestTableGrid::colours_of_cursor_selection_and_lines() {
    TableGrid g;
    // "MMMM" fills much of each cell with text, so the cursor cell has enough text pixels to show
    // their colour.
    fill_grid(g.table(), QStringLiteral("_|A|B/1|MMMM|MMMM/2|MMMM|MMMM"));
    g.resize(300, 200);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.set_cursor(1, 1);
    g.select_range(2, 2, 2, 2);
    const QImage shot = g.viewport()->grab().toImage();
    // Model (0, 0) is table cell (1, 1), the cursor, and model (1, 1) is table cell (2, 2), the
    // selected cell.
    const QRect cursor_cell = g.visualRect(g.model()->index(0, 0));
    const QRect selected_cell = g.visualRect(g.model()->index(1, 1));

    bool red_text = false;
    for (int y = cursor_cell.top(); y <= cursor_cell.bottom(); ++y)
        for (int x = cursor_cell.left(); x <= cursor_cell.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A pixel counts as red when its red part is above 180 and its green and blue parts
            // are both below 90; one such pixel is enough.
            red_text = red_text || (c.red() > 180 && c.green() < 90 && c.blue() < 90);
        }
    QVERIFY(red_text);
    // Two pixels inside the cell's corner should lie on the background and miss the text.
    QCOMPARE(shot.pixelColor(selected_cell.left() + 2, selected_cell.top() + 2),
             QColor(48, 137, 202));
    // The pixel just right of the cursor cell lies on the grid line between columns.
    QCOMPARE(shot.pixelColor(cursor_cell.right() + 1, cursor_cell.center().y()),
             QColor(192, 192, 192));
    // Three pixels left of the selected cell lie inside table cell (2, 1), which is not selected.
    QCOMPARE(shot.pixelColor(selected_cell.left() - 3, selected_cell.top() + 2),
             QColor(Qt::white)); // unselected cells stay white
}

void TestTableGrid::bulk_fill_shows_once_and_keeps_cursor() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    g.set_cursor(2, 2);
    // Counts the model's row-insert signals and resets, to show how the view is told about the
    // fill.
    int inserted_signals = 0, resets = 0;
    connect(g.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted_signals; });
    connect(g.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    g.table().begin_bulk();
    for (int i = 0; i < 500; ++i) {
        g.table().insert_row(QString::number(5 + i));
        g.table().set_cell(5 + i, 1, QStringLiteral("v"));
        // During the bulk the model still reports the four rows it had, even though the table
        // keeps growing.
        QCOMPARE(g.model()->rowCount(), 4); // the view is not told yet
    }
    QCOMPARE(g.cursor_row(), 2);
    g.table().end_bulk();
    QCOMPARE(inserted_signals, 0);
    // The view learns about all 500 rows through a single reset at end_bulk, without any
    // row-insert signals.
    QCOMPARE(resets, 1);
    QCOMPARE(g.model()->rowCount(), 504);
    QCOMPARE(g.model()->index(503, 0).data().toString(), QStringLiteral("v"));
    // Model row 503 is table row 504, whose title was set to "504" in the loop.
    QCOMPARE(g.model()->headerData(503, Qt::Vertical, Qt::DisplayRole).toString(),
             QStringLiteral("504"));
    QCOMPARE(g.cursor_row(), 2);
    QCOMPARE(g.cursor_column(), 2);
    // Rows added in bulk still get the default height once the view catches up.
    QCOMPARE(g.rowHeight(503), TableGrid::default_row_height);
    // Cell writes alone end without a reset; widths set meanwhile still reach the view.
    g.table().begin_bulk();
    g.table().set_cell(1, 1, QStringLiteral("w"));
    QVERIFY(g.table().set_column_width(2, 77));
    g.table().end_bulk();
    // A bulk with only cell writes and a width change ends without a reset. The new width and the
    // new text still reach the view, in view column 1 and at model index (0, 0).
    QCOMPARE(resets, 1);
    QCOMPARE(g.columnWidth(1), 77);
    QCOMPARE(g.model()->index(0, 0).data().toString(), QStringLiteral("w"));
}

QTEST_MAIN(TestTableGrid)
#include "test_table_grid.moc"
