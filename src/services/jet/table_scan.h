#pragma once
// Walks a table's rows in stored order: the data pages its owned-pages map marks, in
// page order, and on each page the slots in slot order. Deleted slots are skipped; a slot
// that only points to the row's new place (an overflow row) is followed to it, once.
// Pages the map marks that are not data pages of this table (freed pages keep their old
// contents) are passed over.

#include "services/jet/table_def.h"

#include <functional>

namespace vx::jet {

// The sink gets each row's bytes and returns false to stop. Returns false when stopped.
// Throws FormatError on damage.
bool scan_rows(const PageFile& file, const TableDef& def,
               const std::function<bool(ByteView)>& sink);

// The data pages holding the table's rows, as scan_rows visits them.
std::vector<std::uint32_t> table_data_pages(const PageFile& file, const TableDef& def);

} // namespace vx::jet
