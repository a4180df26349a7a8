#pragma once
#include "state/workspace.h"

namespace vx {
// The button 从excel导入: pick a workbook, run the wizard, load the sheet.
void run_excel_import(Workspace& ws);
} // namespace vx
