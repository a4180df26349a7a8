#pragma once
// Row decoding.
//
// Jet 4 row (Jet 3 uses one byte where Jet 4 uses two, see below):
//   u16 column count (max column number + 1 when the row was written)
//   fixed area: each fixed column at its TDEF fixed offset (full width even when NULL)
//   variable data, in variable-index order
//   u16 end of the variable data
//   u16 offsets[n], descending: the word of variable index k sits at
//       row end - mask - 4 - 2k; the value runs to the next index's offset
//   u16 n (variable columns in this row)
//   null mask: ceil(count / 8) bytes, bit (column number) set = not NULL;
//       for Yes/No columns the bit is the value itself.
// Jet 3: the count, the offsets, n and the end offset are single bytes, and rows longer
// than 256 bytes carry a jump table between the offsets and n: one byte per 256-byte
// boundary, naming the first variable index whose offset lies past that boundary.
// A column whose number is not below the row's count, or whose variable index is not
// below the row's n, was added after the row was written and reads as NULL.
// Attachment and multi-value columns give the key into their flat table (an Int32), which
// Database turns into the joined values.

#include "services/common/value.h"
#include "services/jet/table_def.h"
#include "services/jet/text_codec.h"

#include <vector>

namespace vx::jet {

struct RawField {
    bool is_null = true;
    bool flag = false; // Yes/No value (from the null mask)
    ByteView bytes;
};

class RowDecoder {
public:
    // Jet 3 text is decoded with `code_page`.
    RowDecoder(const PageFile& file, const TableDef& def, int code_page);

    // Locates every column's bytes (in the TableDef's column order). Throws FormatError.
    void crack(ByteView row, std::vector<RawField>& out) const;
    // One column's value; memo and OLE values are fetched from their LVAL pages.
    vx::Value value(const ColumnDef& column, const RawField& field) const;
    // All values in column order.
    void decode(ByteView row, std::vector<vx::Value>& out) const;

    // Stored width of a fixed column of `type` (0 for variable-length types).
    static int fixed_width(const ColumnDef& column);

private:
    QString text(ByteView b) const;
    vx::Value calculated_value(const ColumnDef& column, ByteView wrapped) const;

    const PageFile& file_;
    const TableDef& def_;
    CodePageText code_page_;
    mutable std::vector<RawField> scratch_;
    mutable std::vector<std::size_t> offsets_;
};

} // namespace vx::jet
