#pragma once
// The load that ends both imports: runs AppState's query_sql on the loader connection and
// fills the grid, one row per record, titled from field_names. The two imports differ
// only in how the connection is opened and in the message when that fails.

#include <QString>

#include <functional>

namespace vx {

class DbConnection;
struct Workspace;

using OpenStep = std::function<bool(DbConnection&)>;

// Reads column_count columns of every record of query_sql into the grid. With the key
// column in force, a record whose key field reads empty gets its numbered row but no
// data. Sets row_count to the number of records. A failed open or query shows its
// message and leaves the grid as it was.
void load_records(Workspace& ws, const OpenStep& open, const QString& open_failure_message);

QString excel_connect_string(const QString& path);

// load_sheet: the workbook at `path` through the workbook driver.
void load_sheet(Workspace& ws, const QString& path);

} // namespace vx
