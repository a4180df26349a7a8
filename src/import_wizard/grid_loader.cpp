#include "grid_loader.h"

#include "state/app_state.h"
#include "state/workspace.h"
#include "grid/table_grid.h"
#include "services/common/progress.h"
#include "services/common/prompter.h"
#include "services/common/text.h"
#include "services/common/value.h"
#include "services/odbc/db_connection.h"
#include "wait_cursor.h"


#include <algorithm>

namespace vx {

namespace {

int column_width_for(const Value& first_record_value) {
    const qsizetype bytes = gb18030_length(trim_blanks(value_to_text(first_record_value)));
    return static_cast<int>(std::max<qsizetype>(bytes, 2)) * 5 + 30;
}

} // namespace

void load_records(Workspace& ws, const OpenStep& open, const QString& open_failure_message) {
    AppState& state = *ws.state;
    DbConnection& db = *ws.loader_db;
    TableGrid& grid = *ws.grid;

    WaitCursor wait;
    if (!open(db)) {
        wait.restore();
        ws.prompter->message(open_failure_message);
        return;
    }
    const int handle = db.query(state.query_sql);
    if (handle == 0) {
        wait.restore();
        ws.prompter->message(QStringLiteral("查询语句设置出问题，可能在设置窗口内没有设置好"));
        return;
    }

    int records = 0;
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
    grid.reset();
    grid.set_row_count(1);
    grid.set_col_count(1);
    const int columns = state.column_count;
    for (int i = 1; i <= columns; ++i) {
        grid.insert_column(state.field_name(i), i);
        grid.set_column_width(i, column_width_for(db.read(handle, i)));
    }

    grid.begin_bulk();
    db.first(handle);
    for (int r = 1; !db.at_end(handle); ++r) {
        grid.insert_row();
        grid.set_cell(r, 0, QString::number(r));
        // The key is tested as read, untrimmed: a key of blanks counts as filled.
        const bool keyless =
            state.key_column_on && value_to_text(db.read(handle, state.key_column)).isEmpty();
        if (!keyless)
            for (int j = 1; j <= columns; ++j)
                grid.set_cell(r, j, value_to_text(db.read(handle, j)));
        db.next(handle);
        progress.advance();
    }
    grid.end_bulk();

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
