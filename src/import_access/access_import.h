#pragma once
#include "state/workspace.h"

namespace vx {
// The button 从Access导入: pick a database, run the wizard, load the table.
void run_access_import(Workspace& ws);
// load_table: the database at `path`, read with query_sql into the grid.
void load_table(Workspace& ws, const QString& path);
} // namespace vx
