#pragma once
// Procedures that keep AppState's column_count, row_count and field_names in step with
// the table.

namespace vx {

class GridTable;
struct AppState;

// Full form: column_count := ColCount - 1 and field_names rebuilt from the titles, with
// repeated titles renamed "列" + column number. Short form (full = false): count and list
// length kept, only the entries re-read.
void sync_field_names(GridTable& table, AppState& state, bool full = true);
void renumber_row_titles(GridTable& table);
void clear_empty_rows_and_columns(GridTable& table, AppState& state);

} // namespace vx
