#pragma once
// Jet 4 data rows: column count, fixed area, variable values with their offset table, and
// the null mask. Values are indexed by column number.

#include "services/common/value.h"
#include "services/jet/write/table_def_bytes.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vx::jet::write {

constexpr int kMaxRowSize = 4060;

// Text as stored in a column: compressed (one byte per character after FF FE) when the
// column allows it and every character fits in one byte, otherwise UTF-16LE.
QByteArray encode_text(const QString& text, bool compressible);
QString decode_text(const char* bytes, int length);

// Builds a row. Long values (MEMO, OLE) can only be NULL here. Fails when a value's kind
// does not suit its column or the row is longer than a data page allows.
bool encode_row(const TableDef& def, const std::vector<Value>& values, QByteArray* row,
                QString* error);

// Reads a row. MEMO and OLE values come back as their raw in-row bytes, date/times as
// their serial day number (Double).
bool decode_row(const TableDef& def, const char* row, int length, std::vector<Value>* values,
                QString* error);

} // namespace vx::jet::write
