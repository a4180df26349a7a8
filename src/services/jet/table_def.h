#pragma once
// Table definitions (TDEF pages).
//
// A TDEF is one byte stream over a chain of pages: the first page gives all its bytes,
// every continuation gives its bytes from offset 8. Each page starts
//   u8 0x02, u8 0x01, u16 free space, u32 next TDEF page (0 = last).
// Jet 4 stream (Jet 3 offsets in Layout):
//   8   u32 definition length      16  u32 row count        40  u8 table type (0x4E user, 0x53
//   system) 41  u16 max column number + 1  43  u16 variable columns  45  u16 columns 47  u32
//   logical indexes        51  u32 real indexes 55  row pointer of the owned-pages map, 59  of the
//   free-space map 63  12 bytes per real index (u32 0, u32 distinct keys, u32 0)
// then the column descriptors (25 bytes each: type @0, number @5, var index @7, precision
// @11 and scale @12 or sort order @11..14, flags @15, ext flags @16, fixed offset @21,
// length @23), one name per column (u16 byte length + UTF-16LE), real index definitions
// (52 bytes: u32 magic, 10 x {u16 column, u8 order flags}, map pointer @34, root @38,
// flags @46), logical index definitions (28 bytes: u32 magic, number @4, real index @8,
// related table type @12, related index @13, related TDEF page @17, cascade @21/@22,
// kind @23), one name per logical index, and for each memo/OLE column u16 column
// number + owned map pointer + free map pointer, closed by FF FF.

#include "services/jet/page_file.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vx::jet {

enum ColumnType : std::uint8_t {
    kBool = 0x01,
    kByte = 0x02,
    kInt = 0x03,
    kLong = 0x04,
    kMoney = 0x05,
    kFloat = 0x06,
    kDouble = 0x07,
    kDateTime = 0x08,
    kBinary = 0x09,
    kText = 0x0A,
    kOle = 0x0B,
    kMemo = 0x0C,
    kGuid = 0x0F,
    kNumeric = 0x10,
    // Access 2007 and later
    kComplex = 0x12,          // attachment or multi-value: a key into the column's flat table
    kBigInt = 0x13,           // Large Number, 64-bit
    kExtendedDateTime = 0x14, // 42 ASCII digits: days since 0001-01-01, seconds, 100 ns units
};

enum ColumnFlag : std::uint8_t {
    kFixedLength = 0x01,
    kAutoNumber = 0x04,
    kGuidAutoNumber = 0x40,
    kHyperlink = 0x80,
};
constexpr std::uint8_t kExtCompressedUnicode = 0x01;
// A calculated column (Access 2010 and later). Its values carry a 23-byte wrapper: the
// length of the value as u32 at 16, the value itself from 20.
constexpr std::uint8_t kExtCalculated = 0xC0;

// What the engine knows of each column type, one row per type.
struct ColumnTypeTraits {
    const char* name = "Unknown"; // as shown by the inspector ("Long", "Text", ...)
    // Bytes a value takes in the fixed part of a row (Yes/No: 0, its value lives in the null
    // mask); -1 for types whose width is the column's own length or that are variable.
    int storage_width = -1;
    bool fixed = false;      // stored in the fixed part of a row
    bool long_value = false; // stored in long-value pages (memo, OLE)
    bool keyable = false;    // the writer can build index keys for it
};
const ColumnTypeTraits& column_type_traits(int type);

inline const char* column_type_name(int type) {
    return column_type_traits(type).name;
}
inline int type_storage_width(int type) {
    return column_type_traits(type).storage_width;
}

// Sort order word of text columns: locale 1033 ("General"), sort id 0, version 0.
constexpr std::uint32_t kGeneralLegacySortOrder = 0x00000409;

struct ColumnDef {
    std::uint8_t type = 0;
    std::uint16_t number = 0;    // stable column number, gaps where columns were deleted
    std::uint16_t var_index = 0; // slot in a row's variable-offset table
    std::uint16_t row_column_number = 0;
    std::array<std::uint8_t, 4> misc{}; // Jet 4 numeric: precision, scale; text: sort order
    std::uint8_t flags = 0;
    std::uint8_t ext_flags = 0;
    std::uint32_t reserved = 0;     // Jet 4 descriptor bytes 17..20, kept as read
    std::uint16_t fixed_offset = 0; // from the byte after the row's column count
    std::uint16_t length = 0;       // bytes (Jet 4 text: 2 per character)
    QString name;

    bool is_fixed() const { return flags & kFixedLength; }
    bool is_long_value() const { return type == kMemo || type == kOle; }
    bool is_compressible() const { return (ext_flags & kExtCompressedUnicode) != 0; }
    // The four misc bytes as one little-endian word (text: the sort order).
    std::uint32_t misc_word() const {
        return misc[0] | misc[1] << 8 | misc[2] << 16 | std::uint32_t(misc[3]) << 24;
    }
    void set_misc_word(std::uint32_t w) {
        for (int k = 0; k < 4; ++k)
            misc[k] = std::uint8_t(w >> (8 * k));
    }
    bool is_calculated() const { return (ext_flags & kExtCalculated) != 0; }
    int precision() const { return misc[0]; }
    int scale() const { return misc[1]; }
};

struct IndexColumn {
    std::uint16_t column_number = 0;
    bool ascending = true;
};

struct RealIndexDef {
    std::vector<IndexColumn> columns;
    RowPointer page_map;
    std::uint32_t root_page = 0;
    std::uint8_t flags = 0; // 0x01 unique, 0x02 ignore nulls, 0x08 required
    std::uint32_t distinct_keys = 0;
    // Jet 4 bytes nobody interprets, kept as read so a rewritten definition keeps them:
    // the words around the distinct count in the header slot, bytes 42..45 and 47..51.
    std::uint32_t slot_before = 0;
    std::uint32_t slot_after = 0;
    std::uint32_t reserved = 0;
    std::array<std::uint8_t, 5> reserved_tail{};

    bool unique() const { return (flags & 0x01) != 0; }
};

struct LogicalIndexDef {
    std::uint32_t magic = 1625; // Jet 4
    std::uint32_t number = 0;
    std::uint32_t real_index = 0;
    std::uint8_t related_table_type = 0;
    std::int32_t related_index = -1;
    std::uint32_t related_tdef_page = 0;
    std::uint8_t cascade_update = 0;
    std::uint8_t cascade_delete = 0;
    std::uint8_t kind = 0;      // 0 normal, 1 primary key, 2 foreign key
    std::uint32_t reserved = 0; // Jet 4 bytes 24..27, kept as read
    QString name;
};

struct LongValueMaps {
    std::uint16_t column_number = 0;
    RowPointer owned;
    RowPointer free;
};

struct TableDef {
    std::uint32_t tdef_page = 0;
    std::vector<std::uint32_t> pages; // the TDEF chain, first page first
    QByteArray stream;                // the definition bytes as one stream
    std::uint32_t definition_length = 0;
    std::uint32_t row_count = 0;
    std::uint32_t autonumber = 0;                // Jet 4: the next autonumber value
    std::array<std::uint8_t, 16> header_rest{1}; // Jet 4 bytes 24..39, kept as read
    std::uint8_t table_type = 0;
    std::uint16_t max_columns = 0;
    std::uint16_t var_column_count = 0;
    RowPointer owned_map;
    RowPointer free_map;
    std::vector<ColumnDef> columns; // read_table_def: ascending column number; else storage order
    std::vector<RealIndexDef> real_indexes;
    std::vector<LogicalIndexDef> logical_indexes;
    std::vector<LongValueMaps> long_value_maps; // Jet 4 only

    const ColumnDef* column(const QString& name) const; // case-insensitive
    const ColumnDef* column_by_number(int number) const;
    int variable_count() const;  // columns stored in the variable part of a row
    int fixed_area_size() const; // bytes of a row's fixed area
};

// Parses a definition stream, columns left in storage order. Jet 3 names are decoded with
// `code_page`. A Jet 4 stream closes with FF FF after its long-value maps; kRequired makes a
// missing end marker damage, kOptional stops quietly where the maps run out. Throws
// FormatError on anything inconsistent (counts or lengths outside the stream).
enum class EndMarker { kOptional, kRequired };
TableDef parse_table_def(const QByteArray& stream, const Layout& layout, int code_page,
                         EndMarker end = EndMarker::kOptional);

// Reads the TDEF starting at `page`, columns in ascending column number. Throws
// FormatError on anything inconsistent (wrong page types, a cycle in the chain, lengths
// outside the stream).
TableDef read_table_def(const PageFile& file, std::uint32_t page, int code_page);

} // namespace vx::jet
