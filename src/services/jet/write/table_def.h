#pragma once
// The table definition (TDEF) of a Jet 4 table: column descriptors, index definitions and
// usage-map pointers, parsed from and encoded into the definition's byte stream.

#include "services/jet/table_def.h"
#include "services/jet/write/byte_io.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vx::jet::write {

bool is_fixed_type(std::uint8_t type);
bool is_long_value_type(std::uint8_t type);  // MEMO and OLE
int fixed_type_size(std::uint8_t type);      // storage bytes of a fixed column (BOOL: 0)

// Sort order word of text columns: locale 1033 ("General"), sort id 0, version 0.
constexpr std::uint32_t kGeneralLegacySortOrder = 0x00000409;

struct ColumnDef {
    std::uint8_t type = kText;
    std::uint16_t number = 0;
    std::uint16_t var_index = 0;
    std::uint16_t ordinal = 0;      // descriptor bytes 9..10; opaque
    std::uint32_t misc = kGeneralLegacySortOrder;  // sort order or precision/scale
    std::uint8_t flags = 0x02;
    std::uint8_t ext_flags = 0;
    std::uint32_t reserved = 0;     // descriptor bytes 17..20; opaque
    std::uint16_t fixed_offset = 0;
    std::uint16_t length = 0;
    QString name;

    bool fixed() const { return (flags & kFixedLength) != 0; }
    bool compressible() const { return (ext_flags & kExtCompressedUnicode) != 0; }
};

struct IndexColumn {
    std::uint16_t number = 0xFFFF;  // 0xFFFF: slot unused
    std::uint8_t flags = 0x01;      // 0x01 ascending
    bool ascending() const { return (flags & 0x01) != 0; }
};

struct RealIndexDef {
    std::array<IndexColumn, 10> columns{};
    std::uint32_t map = 0;          // row byte, then 3-byte page
    std::uint32_t root = 0;
    std::uint32_t unknown = 0;
    std::uint8_t flags = 0x80;
    std::array<std::uint8_t, 5> tail{};
    // The 12-byte slot in the table header.
    std::uint32_t slot_before = 0;
    std::uint32_t distinct = 0;
    std::uint32_t slot_after = 0;

    bool unique() const { return (flags & 0x01) != 0; }
    int column_count() const;
};

struct LogicalIndexDef {
    std::uint32_t magic = 1625;
    std::uint32_t number = 0;
    std::uint32_t real = 0;
    std::uint8_t related_type = 0;
    std::int32_t related_index = -1;
    std::uint32_t related_page = 0;
    std::uint8_t cascade_update = 0;
    std::uint8_t cascade_delete = 0;
    std::uint8_t kind = 0;          // 0 normal, 1 primary key, 2 foreign key
    std::uint32_t reserved = 0;
    QString name;
};

struct LongValueMaps {
    std::uint16_t column = 0;
    std::uint32_t owned = 0;
    std::uint32_t free = 0;
};

struct TableDef {
    std::uint32_t row_count = 0;
    std::uint32_t autonumber = 0;
    std::array<std::uint8_t, 16> header_rest{1};  // bytes 24..39: 1 then zeros
    std::uint8_t table_type = 0x4E;               // 0x4E user, 0x53 system
    std::uint16_t max_columns = 0;
    std::vector<ColumnDef> columns;               // storage order
    std::vector<RealIndexDef> real_indexes;
    std::vector<LogicalIndexDef> logical_indexes;
    std::uint32_t owned_map = 0;
    std::uint32_t free_map = 0;
    std::vector<LongValueMaps> long_value_maps;

    int variable_count() const;
    const ColumnDef* column_by_number(int number) const;
    int fixed_area_size() const;  // bytes of the row's fixed area
};

// The definition stream of a TDEF chain (first page whole, the others from byte 8).
QByteArray read_definition_stream(const std::vector<const char*>& pages);
bool parse_table_def(const QByteArray& stream, TableDef* out, QString* error);
// Encodes the definition as a stream; `stream_length` is written at offset 8.
QByteArray encode_table_def(const TableDef& def);
// Cuts a stream into TDEF pages (next-page pointers filled from `pages`, whose size must
// equal tdef_page_count(stream)).
int tdef_page_count(const QByteArray& stream);
std::vector<QByteArray> split_tdef_pages(const QByteArray& stream,
                                         const std::vector<std::uint32_t>& pages);

}  // namespace vx::jet::write
