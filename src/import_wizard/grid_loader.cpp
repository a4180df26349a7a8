/*
 * Fills the shared grid table from a query: a caller-supplied step opens the loader connection,
 * state.query_sql is run, and a first pass over the recordset counts records for row_count and the
 * progress bar. The table is then rebuilt with a numbering column plus column_count titled
 * columns, given starting widths from the first record, and a second pass fills one row per record
 * while the first hundred widen the columns.
 */
#include "grid_loader.h"

#include "services/common/progress.h"
#include "services/common/prompter.h"
#include "services/common/text.h"
#include "services/common/value.h"
#include "services/dialogs/wait_cursor.h"
#include "services/odbc/db_connection.h"
#include "state/app_state.h"
#include "state/workspace.h"
#include "table/grid_table.h"

#include <algorithm>
#include <vector>

namespace vx {

namespace {

// Width from the first record: the GB18030 byte length of the trimmed text, at least 2, times 5
// plus 30; '12345.67' is 8 bytes, so 70, and an empty value gives 40.
int column_width_for(const Value& first_record_value) {
    const qsizetype bytes = gb18030_length(trim_blanks(value_to_text(first_record_value)));
    return static_cast<int>(std::max<qsizetype>(bytes, 2)) * 5 + 30;
}

// Columns grow to the widest text of the first records, as drawn where the table is
// shown, so dates, amounts and names show whole; a very long text is left to be cut
// rather than take the whole window.
class ColumnWidths {
public:
    static constexpr int kRecordsMeasured = 100;
    static constexpr int kMaxWidth = 400;
    // Room for the cell's margins and its grid line.
    static constexpr int kCellPadding = 10;

    // Index 0 is the numbering column and stays 0; data columns use 1 to columns.
    ColumnWidths(const GridTable& table, int columns)
        : table_(table), widths_(size_t(columns) + 1, 0) {}

    void start_column(int column, const Value& first_record_value) {
        widths_[size_t(column)] = column_width_for(first_record_value);
    }
    void measure(int column, const QString& text) {
        // Widths only grow: a text drawn 120 pixels wide asks for 130, and anything past 400 asks
        // for 400.
        const int drawn = std::min(table_.text_width(trim_blanks(text)) + kCellPadding, kMaxWidth);
        widths_[size_t(column)] = std::max(widths_[size_t(column)], drawn);
    }
    int width(int column) const { return widths_[size_t(column)]; }

private:
    const GridTable& table_;
    std::vector<int> widths_;
};

} // namespace

void load_records(Workspace& ws, const OpenStep& open, const QString& open_failure_message) {
    AppState& state = *ws.state;
    DbConnection& db = *ws.loader_db;
    GridTable& table = *ws.table;

    WaitCursor wait;
    if (!open(db)) {
        wait.restore();
        ws.prompter->message(open_failure_message);
        return;
    }
    const int handle = db.query(state.query_sql);
    // A handle of 0 marks a query that could not run.
    if (handle == 0) {
        wait.restore();
        ws.prompter->message(QStringLiteral("查询语句设置出问题，可能在设置窗口内没有设置好"));
        return;
    }

    int records = 0;
    // The first pass only counts, so the progress bar knows its end before any row is read.
    db.first(handle);
    while (!db.at_end(handle)) {
        ++records;
        db.next(handle);
    }
    state.row_count = records;
    wait.restore();
    Progress& progress = *ws.progress;
    progress.begin(records);

    db.first(handle);
    table.reset();
    table.set_row_count(1);
    table.set_col_count(1);
    const int columns = state.column_count;
    ColumnWidths widths(table, columns);
    for (int i = 1; i <= columns; ++i) {
        table.insert_column(state.field_name(i), i);
        widths.start_column(i, db.read(handle, i));
        table.set_column_width(i, widths.width(i));
    }

    table.begin_bulk();
    db.first(handle);
    // The recordset was rewound for this second pass; row r holds its number in column 0.
    for (int r = 1; !db.at_end(handle); ++r) {
        table.insert_row();
        table.set_cell(r, 0, QString::number(r));
        // The key is tested as read, untrimmed: a key of blanks counts as filled.
        const bool keyless =
            state.key_column_on && value_to_text(db.read(handle, state.key_column)).isEmpty();
        // Only records 1 to 100 are measured.
        const bool measured = r <= ColumnWidths::kRecordsMeasured;
        if (!keyless)
            for (int j = 1; j <= columns; ++j) {
                const QString text = value_to_text(db.read(handle, j));
                table.set_cell(r, j, text);
                if (measured) widths.measure(j, text);
            }
        db.next(handle);
        progress.advance();
    }
    for (int j = 1; j <= columns; ++j)
        table.set_column_width(j, widths.width(j));
    table.end_bulk();

    progress.end();
    db.close_recordset(handle);
    db.close();
}

QString excel_connect_string(const QString& path) {
    return QStringLiteral("ODBC;DBQ=") + path +
           QStringLiteral(";Driver={Microsoft Excel Driver (*.xls)}; ");
}

void load_sheet(Workspace& ws, const QString& path) {
    load_records(
        ws, [&path](DbConnection& db) { return db.open(excel_connect_string(path)); },
        QStringLiteral("连接excel表 ") + path + QStringLiteral(" 失败！"));
}

} // namespace vx
