#pragma once
#include "app/workspace.h"

namespace vx {
// The button 从Access导入: pick a database, run the wizard, load the table.
void run_access_import(Workspace& ws);
}  // namespace vx
