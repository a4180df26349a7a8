#pragma once
// Attachment and multi-value columns (Access 2007 and later). A row holds only a key;
// the values sit in a hidden "flat" table, one row per value, with a Long column that
// repeats the key. The system table MSysComplexColumns ties each such column (by its
// name and the TDEF page of its table, ConceptualTableID) to its flat table
// (FlatTableID, an object Id). An attachment's flat table names each file in FileName;
// a multi-value one holds the value in a column named "value".

#include "services/jet/catalog.h"
#include "services/jet/table_def.h"

#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vx::jet {

// For one complex column: key -> the values joined by "; ", in stored order.
using ComplexValues = std::unordered_map<std::int32_t, QString>;

// The joined values of each complex column of `def` (indexed like def.columns; empty for
// other columns). Throws FormatError when the system table or a flat table is damaged or
// missing.
std::vector<ComplexValues> read_complex_values(const PageFile& file,
                                               const std::vector<CatalogEntry>& catalog,
                                               const TableDef& def, int code_page);

} // namespace vx::jet
