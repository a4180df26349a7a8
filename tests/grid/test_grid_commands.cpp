// The pop-up menu's commands and the procedures that keep AppState in step with the table.

#include "grid/grid_commands.h"
#include "grid/grid_procedures.h"
#include "grid/table_grid.h"
#include "state/app_state.h"
#include "support/grid_fixture.h"
#include "support/scripted_prompter.h"

#include <QTest>

using vx::AppState;
using vx::GridCommand;
using vx::GridTable;
using vx::TableGrid;
using vx::test::dump_grid;
using vx::test::fill_grid;
using vx::test::ScriptedPrompter;

namespace {
// In this sheet notation, rows are separated by '/', cells by '|', and "_" marks an empty cell.
// Row 0 holds the column titles and column 0 the row titles, so this is a 5 x 4 table with four
// data rows and three data columns.
const QString kSheet = QStringLiteral("_|A|B|C/1|a1|b1|c1/2|a2|b2|c2/3|a3|b3|c3/4|a4|b4|c4");

// The grid's titles as AppState must see them after a command that rebuilds them.
void verify_state_matches(const GridTable& t, const AppState& s) {
    // Column 0 of the table holds the row titles, so AppState counts one column fewer than the
    // table does.
    QCOMPARE(s.column_count, t.col_count() - 1);
    QCOMPARE(int(s.field_names.size()), s.column_count);
    // field_name is 1-based and must equal the title row. A name renamed in AppState must
    // therefore also have been written back to the grid.
    for (int i = 1; i <= s.column_count; ++i)
        QCOMPARE(s.field_name(i), t.get_cell(0, i));
}
} // namespace

class TestGridCommands : public QObject {
    Q_OBJECT
private slots:
    void menu_order();

    void sync_field_names_data();
    void sync_field_names();
    void sync_short_form_keeps_count_and_length();
    void renumber_row_titles();

    void insert_row_keeps_old_titles();
    void insert_column_data();
    void insert_column();
    void delete_row_without_cursor_still_sets_row_count();
    void delete_only_column_empties_field_names();
    void set_row_title_data();
    void set_row_title();
    void set_column_title_renames_duplicate();
    void set_column_title_cancel_empties_it();
    void copy_and_paste_commands();

    void clear_empty_data();
    void clear_empty();
};

void TestGridCommands::menu_order() {
    QStringList texts;
    for (const vx::GridMenuEntry& e : vx::grid_menu_entries())
        texts << (e.separator_before ? QStringLiteral("-") : QString()) + e.text;
    QCOMPARE(texts, (QStringList{"插入行", "插入列", "删除行", "删除列", "-复制选择的内容", "粘贴",
                                 "-设置行标题", "设置列标题", "-重置行标题", "清除空行空列"}));
}

void TestGridCommands::sync_field_names_data() {
    QTest::addColumn<QString>("titles"); // of columns 1.. joined by '|', "_" = empty
    QTest::addColumn<QString>("names");
    // A repeated title is renamed "列" plus its own column number, so the second and third "A"
    // become 列2 and 列3.
    QTest::newRow("three equal") << "A|A|A"
                                 << "A|列2|列3";
    // The second 列2 is renamed to 列2, the same text, and the generated name is not checked again.
    QTest::newRow("generated name equal to a title stays") << "列2|列2"
                                                           << "列2|列2";
    // Column 3 duplicates "x" and becomes 列3, even though column 1 already bears that name.
    QTest::newRow("earlier column already bears the name") << "列3|x|x"
                                                           << "列3|x|列3";
    QTest::newRow("one empty title stays empty") << "A|_|B"
                                                 << "A|_|B";
    // Empty titles count as equal to each other: the first one stays empty and the later one is
    // renamed 列3.
    QTest::newRow("second empty title renamed") << "_|A|_"
                                                << "_|A|列3";
    // Titles are compared case-sensitively, so "a" and "A" are not duplicates.
    QTest::newRow("case counts") << "a|A"
                                 << "a|A";
}

void TestGridCommands::sync_field_names() {
    QFETCH(QString, titles);
    QFETCH(QString, names);
    GridTable t;
    // The number of columns is the count of '|' plus one. Each column gets one data cell "v", so
    // the table has a single data row.
    fill_grid(t, QStringLiteral("_|") + titles + QStringLiteral("/1|") +
                     QStringList(titles.count('|') + 1, QStringLiteral("v")).join('|'));
    AppState s;
    // The stale entry shows that the list is rebuilt from the grid, not merged with what it held
    // before.
    s.field_names = QStringList{"stale"};
    vx::sync_field_names(t, s);
    QStringList shown;
    for (const QString& n : s.field_names)
        shown << (n.isEmpty() ? QStringLiteral("_") : n);
    QCOMPARE(shown.join('|'), names);
    verify_state_matches(t, s);
}

// With the third argument false, column_count is kept, only the first column_count titles are
// read, and the list is only refreshed, never grown.
void TestGridCommands::sync_short_form_keeps_count_and_length() {
    GridTable t;
    fill_grid(t, QStringLiteral("_|X|X|X/1|a|b|c"));
    AppState s;
    s.column_count = 2;
    s.field_names = QStringList{"old1", "old2"};
    vx::sync_field_names(t, s, false);
    QCOMPARE(s.column_count, 2);
    // The full form would have set the count to 3. Here the second "X" is still renamed 列2, and
    // the third column is never read.
    QCOMPARE(s.field_names, (QStringList{"X", "列2"}));
    QCOMPARE(t.get_cell(0, 3), QStringLiteral("X")); // beyond column_count: not read
    // A list shorter than the count is not grown.
    s.column_count = 3;
    s.field_names = QStringList{"old"};
    vx::sync_field_names(t, s, false);
    // With a count of 3 and a one-element list, only that element is refreshed, to "X".
    QCOMPARE(s.field_names, QStringList{"X"});
}

void TestGridCommands::renumber_row_titles() {
    GridTable t;
    fill_grid(t, QStringLiteral("_|A/x|a/_|b/9|c"));
    // Every data row is numbered from 1 by its position, whatever title it had before ("x", empty
    // or "9"). The title row's cell 0 stays empty.
    vx::renumber_row_titles(t);
    QCOMPARE(dump_grid(t), QStringLiteral("_|A/1|a/2|b/3|c"));
}

void TestGridCommands::insert_row_keeps_old_titles() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    AppState s;
    s.row_count = 4;
    ScriptedPrompter p;
    g.set_cursor(2, 1);
    // The new row goes in at the cursor row 2 with an empty title. The old titles 2 to 4 move down
    // with their rows and are not renumbered.
    vx::run_grid_command(GridCommand::InsertRow, g, s, p);
    QCOMPARE(dump_grid(g.table()),
             QStringLiteral("_|A|B|C/1|a1|b1|c1/_|_|_|_/2|a2|b2|c2/3|a3|b3|c3/"
                            "4|a4|b4|c4"));
    QCOMPARE(g.cursor_row(), 2);
    // AppState's row_count stays at 4 even though the table now has five data rows.
    QCOMPARE(s.row_count, 4);
    // Without a cursor the row goes to the bottom.
    g.set_cursor(-1, -1);
    vx::run_grid_command(GridCommand::InsertRow, g, s, p);
    // The table had six rows including the title row, so one appended row makes seven.
    QCOMPARE(g.table().row_count(), 7);
    QCOMPARE(g.table().get_cell(6, 0), QString());
}

void TestGridCommands::insert_column_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("cursor_column");
    QTest::addColumn<QString>("titles");
    // The new column at the cursor column 2 is titled with its own column number as text, "2".
    QTest::newRow("titled with its number") << "_|A|B/1|a|b" << 2 << "_|A|2|B";
    // The number "2" already names column 1, so the new title is renamed as a duplicate, to 列2.
    QTest::newRow("duplicate title renamed") << "_|2|B/1|a|b" << 2 << "_|2|列2|B";
    // Without a cursor, the column is appended and titled from the cursor column -1, so its title
    // is "-1".
    QTest::newRow("no cursor appends -1") << "_|A|B/1|a|b" << -1 << "_|A|B|-1";
}

void TestGridCommands::insert_column() {
    QFETCH(QString, sheet);
    QFETCH(int, cursor_column);
    QFETCH(QString, titles);
    TableGrid g;
    fill_grid(g.table(), sheet);
    AppState s;
    ScriptedPrompter p;
    // A column cursor needs a row, so row 1 is used with it; without a column, both parts are -1.
    g.set_cursor(cursor_column < 0 ? -1 : 1, cursor_column);
    vx::run_grid_command(GridCommand::InsertColumn, g, s, p);
    QCOMPARE(dump_grid(g.table()).section('/', 0, 0), titles);
    verify_state_matches(g.table(), s);
}

void TestGridCommands::delete_row_without_cursor_still_sets_row_count() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    AppState s;
    s.row_count = 99;
    ScriptedPrompter p;
    // Without a cursor, no row is removed, yet row_count is still set from the table: five rows
    // minus the title row gives 4, replacing 99.
    vx::run_grid_command(GridCommand::DeleteRow, g, s, p);
    QCOMPARE(g.table().row_count(), 5);
    QCOMPARE(s.row_count, 4);
    g.set_cursor(4, 1);
    vx::run_grid_command(GridCommand::DeleteRow, g, s, p);
    QCOMPARE(s.row_count, 3);
    // Deleting the last row moves the cursor up to the new last row, 3.
    QCOMPARE(g.cursor_row(), 3);
}

void TestGridCommands::delete_only_column_empties_field_names() {
    TableGrid g;
    fill_grid(g.table(), QStringLiteral("_|A/1|a"));
    AppState s;
    s.column_count = 1;
    s.field_names = QStringList{"A"};
    ScriptedPrompter p;
    g.set_cursor(1, 1);
    // Removing the only data column leaves only the row-title column, so the count drops to 0 and
    // the name list empties.
    vx::run_grid_command(GridCommand::DeleteColumn, g, s, p);
    QCOMPARE(g.table().col_count(), 1);
    QCOMPARE(s.column_count, 0);
    QVERIFY(s.field_names.isEmpty());
}

void TestGridCommands::set_row_title_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    // Text the user typed becomes the title of the cursor row.
    QTest::newRow("typed text") << true << "小计"
                                << "小计";
    // Pressing OK on an empty line writes an empty title.
    QTest::newRow("empty line") << true << ""
                                << "";
    // On cancel, the typed text is ignored and the title becomes empty.
    QTest::newRow("cancel empties the title") << false << "ignored"
                                              << "";
}

void TestGridCommands::set_row_title() {
    QFETCH(bool, ok);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    TableGrid g;
    fill_grid(g.table(), QStringLiteral("_|A/first|a/second|b"));
    AppState s;
    ScriptedPrompter p;
    // Each queued pair is the OK flag and the text that the next input box returns.
    p.input_answers.enqueue({ok, typed});
    g.set_cursor(2, 1);
    vx::run_grid_command(GridCommand::SetRowTitle, g, s, p);
    QCOMPARE(p.input_prompts, QStringList{"请设置标题文本:"});
    QCOMPARE(p.input_titles, QStringList{"请设置行标题"});
    QCOMPARE(g.table().get_cell(2, 0), title);
    // Only the cursor row's title changes; row 1 keeps "first".
    QCOMPARE(g.table().get_cell(1, 0), QStringLiteral("first"));

    // The box offers the row's number, not its title; we see that through what an OK
    // without typing keeps. Without a cursor it offers -1 and writes nothing.
    struct Echo : ScriptedPrompter {
        // Records the starting text each input box was given, before the base prompter gives its
        // answer.
        QStringList offered;
        bool input(const QString& pr, const QString& t, QString& text, bool m) override {
            offered << text;
            return ScriptedPrompter::input(pr, t, text, m);
        }
    } echo;
    vx::run_grid_command(GridCommand::SetRowTitle, g, s, echo);
    g.set_cursor(-1, -1);
    const QString before = dump_grid(g.table());
    vx::run_grid_command(GridCommand::SetRowTitle, g, s, echo);
    QCOMPARE(echo.offered, (QStringList{"2", "-1"}));
    QCOMPARE(dump_grid(g.table()), before);
}

void TestGridCommands::set_column_title_renames_duplicate() {
    TableGrid g;
    fill_grid(g.table(), QStringLiteral("_|Name|Age|City/1|a|b|c"));
    AppState s;
    vx::sync_field_names(g.table(), s);
    ScriptedPrompter p;
    // The user types "Name" for column 3, which duplicates column 1's title, so it becomes 列3 in
    // both the grid and field_names.
    p.input_answers.enqueue({true, QStringLiteral("Name")});
    g.set_cursor(1, 3);
    vx::run_grid_command(GridCommand::SetColumnTitle, g, s, p);
    QCOMPARE(p.input_titles, QStringList{"请设置列标题"});
    QCOMPARE(g.table().get_cell(0, 3), QStringLiteral("列3"));
    QCOMPARE(s.field_names, (QStringList{"Name", "Age", "列3"}));
    // Without a cursor nothing is asked or changed.
    g.set_cursor(-1, -1);
    vx::run_grid_command(GridCommand::SetColumnTitle, g, s, p);
    // Without a cursor, no new input box is shown, so only the earlier one is recorded.
    QCOMPARE(p.input_titles.size(), 1);
}

void TestGridCommands::set_column_title_cancel_empties_it() {
    TableGrid g;
    fill_grid(g.table(), QStringLiteral("_|Name|Age|City/1|a|b|c"));
    AppState s;
    vx::sync_field_names(g.table(), s);
    ScriptedPrompter p;
    // Two cancels are queued, one for each command below.
    p.input_answers.enqueue({false, QString()});
    p.input_answers.enqueue({false, QString()});
    g.set_cursor(1, 1);
    vx::run_grid_command(GridCommand::SetColumnTitle, g, s, p);
    // Cancelling empties column 1's title instead of leaving it unchanged.
    QCOMPARE(g.table().get_cell(0, 1), QString());
    // A second empty title is a duplicate.
    g.set_cursor(1, 2);
    vx::run_grid_command(GridCommand::SetColumnTitle, g, s, p);
    // Column 2's empty title now repeats column 1's empty one, so it is renamed 列2.
    QCOMPARE(g.table().get_cell(0, 2), QStringLiteral("列2"));
    QCOMPARE(s.field_names, (QStringList{"", "列2", "City"}));
}

void TestGridCommands::copy_and_paste_commands() {
    TableGrid g;
    fill_grid(g.table(), kSheet);
    AppState s;
    ScriptedPrompter p;
    // Selects row 1, columns 1 to 2, which copies "a1" and "b1".
    g.select_range(1, 1, 1, 2);
    vx::run_grid_command(GridCommand::CopySelection, g, s, p);
    g.set_cursor(4, 2);
    vx::run_grid_command(GridCommand::Paste, g, s, p);
    QCOMPARE(g.table().get_cell(4, 2), QStringLiteral("a1"));
    QCOMPARE(g.table().get_cell(4, 3), QStringLiteral("b1"));
    // The pasted block ends in the last column, 3, and the grid gains no column.
    QCOMPARE(g.table().col_count(), 4);
}

void TestGridCommands::clear_empty_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("row_count");
    // Column 2 has no title and row 4 only empty cells: both go; the rows that stay
    // keep the numbers they had, so the former row 5 is titled 5.
    QTest::newRow("untitled column and empty row")
        << "_|A|_|C/x|1|2|3/x|4|5|6/x|7|8|9/x|_|q|_/x|a|b|c"
        << "_|A|C/1|1|3/2|4|6/3|7|9/5|a|c" << 4;
    // A row counts as empty only when every data cell is empty, not just its first one.
    QTest::newRow("first cell empty, third filled: row stays") << "_|A|B|C/x|_|_|v/x|_|_|_"
                                                               << "_|A|B|C/1|_|_|v" << 1;
    // Emptiness is tested without trimming, so " " keeps row 1, while the truly empty row 2 is
    // removed.
    QTest::newRow("a space is not empty") << "_|A/x| /x|_"
                                          << "_|A/1| " << 1;
    // Whether a column is removed depends on its title alone. The titled column B stays even
    // though its only cell is empty.
    QTest::newRow("titled empty column stays") << "_|A|B/x|1|_"
                                               << "_|A|B/1|1|_" << 1;
    QTest::newRow("full table: only titles renumbered") << "_|A|B/9|1|2/9|3|4"
                                                        << "_|A|B/1|1|2/2|3|4" << 2;
    QTest::newRow("duplicate titles renamed") << "_|A|A/x|1|2"
                                              << "_|A|列2/1|1|2" << 1;
    // Grids without data rows or columns skip the phase that needs them.
    QTest::newRow("no data column") << "_/x/x"
                                    << "_/1/2" << 2;
    // The untitled column C goes. No data row is left, so row_count is 0.
    QTest::newRow("no data row") << "_|A|_"
                                 << "_|A" << 0;
    // Both untitled columns go first. That leaves no data column, so the row phase is skipped and
    // the empty row 2 stays, renumbered.
    QTest::newRow("no title at all: rows stay") << "_|_|_/x|1|2/x|_|_"
                                                << "_/1/2" << 2;
}

void TestGridCommands::clear_empty() {
    QFETCH(QString, sheet);
    QFETCH(QString, after);
    QFETCH(int, row_count);
    TableGrid g;
    fill_grid(g.table(), sheet);
    AppState s;
    // Five stale names, more than any case has columns, show that the list is rebuilt to the
    // table's size.
    s.field_names = QStringList{"stale", "stale", "stale", "stale", "stale"};
    ScriptedPrompter p;
    vx::run_grid_command(GridCommand::ClearEmptyRowsAndColumns, g, s, p);
    QCOMPARE(dump_grid(g.table()), after);
    QCOMPARE(s.row_count, row_count);
    QCOMPARE(s.row_count, g.table().row_count() - 1);
    // The view's model has one row fewer than the table because the title row is not a model row,
    // so this shows the view followed the removals.
    QCOMPARE(g.model()->rowCount(), g.table().row_count() - 1);
    verify_state_matches(g.table(), s);
}

QTEST_MAIN(TestGridCommands)
#include "test_grid_commands.moc"
