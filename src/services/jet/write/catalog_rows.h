#pragma once
// Reading values out of decoded catalog rows (MSysObjects, MSysACEs, MSysRelationships):
// columns found by name, missing cells read as NULL, integers of any width.

#include "services/common/value.h"
#include "services/jet/table_def.h"

#include <cstdint>
#include <vector>

namespace vx::jet::write {

// The number of the column named `name` (case-insensitive), -1 when there is none.
int column_number(const TableDef& def, const char* name);
// The cell of column `number`; NULL when the row has no such column.
const Value& at(const std::vector<Value>& row, int number);
std::int64_t as_integer(const Value& v);

} // namespace vx::jet::write
