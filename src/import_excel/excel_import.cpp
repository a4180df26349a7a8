#include "excel_import.h"

namespace vx {
void run_excel_import(Workspace&) {}
}  // namespace vx
