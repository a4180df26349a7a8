#pragma once
#include "state/workspace.h"

namespace vx {
// The button 导出到Access: the grid into a new table of temp.mdb.
void run_export_to_access(Workspace& ws);
// The button 导出到Excel表: the grid into a new workbook opened in the spreadsheet program.
void run_export_to_excel(Workspace& ws);
} // namespace vx
