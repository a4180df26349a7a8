#include "access_import.h"

namespace vx {
void run_access_import(Workspace&) {}
}  // namespace vx
