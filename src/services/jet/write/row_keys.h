#pragma once
// The index key of a row for one of its table's indexes.

#include "services/common/value.h"
#include "services/jet/write/table_def_bytes.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vx::jet::write {

// Fails for column types this writer cannot key (binary, long values, GUID, decimal) and
// for text this sort order cannot place.
bool make_index_key(const TableDef& def, const RealIndexDef& index, const std::vector<Value>& row,
                    QByteArray* key, QString* error);

// Whether an index leaves out this row: an "ignore nulls" index holds no entry for a row
// whose indexed columns are all NULL.
bool index_skips_row(const TableDef& def, const RealIndexDef& index, const std::vector<Value>& row);

// Whether every column of the index has a type make_index_key handles.
bool index_keyable(const TableDef& def, const RealIndexDef& index);

// Columns are numbered in storage order; assigns var indexes and fixed offsets the way the
// engine does (fixed columns packed in column-number order, BOOL taking no room).
void layout_columns(TableDef& def);

} // namespace vx::jet::write
