/*
 * Defines both export entry points with empty bodies that do nothing.
 */
#include "exports.h"

namespace vx {
void run_export_to_access(Workspace&) {}
void run_export_to_excel(Workspace&) {}
}  // namespace vx
