/*
 * Reads and writes the TDEF byte stream for the write path: it joins a page chain, parses it,
 * encodes it and cuts it back into pages. Parsing is handed to vx::jet::parse_table_def with the
 * Jet 4 layout, code page 1252 and a required end marker, and a FormatError from it becomes an
 * error string and a false result. Encoding writes the header, index slots, column descriptors,
 * names, real and logical index definitions, long-value maps and a 0xFFFF marker, then the stream
 * length at byte 8. Callers size the TDEF page list with tdef_page_count before split_tdef_pages
 * links the pages.
 */
#include "services/jet/write/table_def_bytes.h"

#include "services/jet/write/byte_io.h"

#include <algorithm>

namespace vx::jet::write {

namespace {
constexpr int kHeaderSize = 63;
constexpr std::uint32_t kTableMagic = 1625;
constexpr std::uint32_t kIndexMagic = 1923;
constexpr int kContinuationHeader = 8;
constexpr size_t kIndexColumnSlots = 10;
} // namespace

// Continuation pages drop their first 8 header bytes, so the pieces join into the plain stream.
QByteArray read_definition_stream(const std::vector<const char*>& pages) {
    QByteArray s;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i == 0)
            s.append(pages[i], kPageSize);
        else
            s.append(pages[i] + kContinuationHeader, kPageSize - kContinuationHeader);
    }
    return s;
}

bool parse_table_def(const QByteArray& stream, TableDef* out, QString* error) {
    // A quick check before the full parse: an empty stream, or one whose first byte is not the
    // TDEF type 0x02, fails without calling the parser.
    if (stream.isEmpty() || stream[0] != 0x02) {
        if (error) *error = QStringLiteral("表定义损坏：不是表定义页");
        return false;
    }
    // Only FormatError is caught, and out is assigned only when parsing succeeds.
    try {
        *out = vx::jet::parse_table_def(stream, Layout::for_version(JetVersion::Jet4), 1252,
                                        EndMarker::kRequired);
        return true;
    } catch (const FormatError& e) {
        if (error) *error = QStringLiteral("表定义损坏：") + e.message();
        return false;
    }
}

QByteArray encode_table_def(const TableDef& d) {
    QByteArray s(kHeaderSize, '\0');
    char* h = s.data();
    h[0] = 0x02;
    h[1] = 0x01;
    put_u32(h + 12, kTableMagic);
    put_u32(h + 16, d.row_count);
    put_u32(h + 20, d.autonumber);
    std::copy(d.header_rest.begin(), d.header_rest.end(), h + 24);
    h[40] = char(d.table_type);
    put_u16(h + 41, d.max_columns);
    put_u16(h + 43, std::uint32_t(d.variable_count()));
    put_u16(h + 45, std::uint32_t(d.columns.size()));
    put_u32(h + 47, std::uint32_t(d.logical_indexes.size()));
    put_u32(h + 51, std::uint32_t(d.real_indexes.size()));
    // The map pointers are packed into their 32-bit form before being written.
    put_u32(h + 55, d.owned_map.to_u32());
    put_u32(h + 59, d.free_map.to_u32());
    for (const RealIndexDef& r : d.real_indexes) {
        append_u32(s, r.slot_before);
        append_u32(s, r.distinct_keys);
        append_u32(s, r.slot_after);
    }
    for (const ColumnDef& c : d.columns) {
        append_u8(s, c.type);
        append_u32(s, kTableMagic);
        append_u16(s, c.number);
        append_u16(s, c.var_index);
        // Descriptor bytes 9..10 get the column's row column number, and bytes 11..14 get the word
        // from misc_word().
        append_u16(s, c.row_column_number);
        append_u32(s, c.misc_word());
        append_u8(s, c.flags);
        append_u8(s, c.ext_flags);
        append_u32(s, c.reserved);
        append_u16(s, c.fixed_offset);
        append_u16(s, c.length);
    }
    auto append_name = [&s](const QString& name) {
        append_u16(s, std::uint32_t(name.size() * 2));
        s.append(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    };
    for (const ColumnDef& c : d.columns)
        append_name(c.name);
    for (const RealIndexDef& r : d.real_indexes) {
        append_u32(s, kIndexMagic);
        // Always ten slots: the real columns first, then the rest as 0xFFFF with flag 0. Two
        // columns fill slots 0 and 1 and leave 2..9 unused; columns past the tenth are not
        // written.
        for (size_t k = 0; k < kIndexColumnSlots; ++k) {
            const bool used = k < r.columns.size();
            append_u16(s, used ? r.columns[k].column_number : 0xFFFF);
            append_u8(s, used && r.columns[k].ascending ? 0x01 : 0x00);
        }
        append_u32(s, r.page_map.to_u32());
        append_u32(s, r.root_page);
        append_u32(s, r.reserved);
        append_u8(s, r.flags);
        s.append(reinterpret_cast<const char*>(r.reserved_tail.data()), 5);
    }
    for (const LogicalIndexDef& l : d.logical_indexes) {
        append_u32(s, l.magic);
        append_u32(s, l.number);
        append_u32(s, l.real_index);
        append_u8(s, l.related_table_type);
        append_u32(s, std::uint32_t(l.related_index));
        append_u32(s, l.related_tdef_page);
        append_u8(s, l.cascade_update);
        append_u8(s, l.cascade_delete);
        append_u8(s, l.kind);
        append_u32(s, l.reserved);
    }
    for (const LogicalIndexDef& l : d.logical_indexes)
        append_name(l.name);
    for (const LongValueMaps& m : d.long_value_maps) {
        append_u16(s, m.column_number);
        append_u32(s, m.owned.to_u32());
        append_u32(s, m.free.to_u32());
    }
    append_u16(s, 0xFFFF);
    // The length at byte 8 counts the whole stream, end marker included.
    put_u32(s.data() + 8, std::uint32_t(s.size()));
    return s;
}

int tdef_page_count(const QByteArray& stream) {
    if (stream.size() <= kPageSize) return 1;
    const qsizetype rest = stream.size() - kPageSize;
    const qsizetype per = kPageSize - kContinuationHeader;
    // Example: kPageSize + 1 bytes give rest 1 and so 2 pages.
    return int(1 + (rest + per - 1) / per);
}

std::vector<QByteArray> split_tdef_pages(const QByteArray& stream,
                                         const std::vector<std::uint32_t>& pages) {
    std::vector<QByteArray> out;
    qsizetype pos = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        QByteArray page(kPageSize, '\0');
        qsizetype used;
        if (i == 0) {
            used = std::min<qsizetype>(stream.size(), kPageSize);
            std::copy(stream.constData(), stream.constData() + used, page.data());
            pos = used;
        } else {
            const qsizetype take =
                std::min<qsizetype>(stream.size() - pos, kPageSize - kContinuationHeader);
            std::copy(stream.constData() + pos, stream.constData() + pos + take,
                      page.data() + kContinuationHeader);
            pos += take;
            used = kContinuationHeader + take;
        }
        page[0] = 0x02;
        page[1] = 0x01;
        // Bytes 2..3 hold the free space, which is the page size minus the bytes used minus 8 and
        // never below 0. Bytes 4..7 hold the next TDEF page, which is 0 on the last page.
        put_u16(page.data() + 2, std::uint32_t(std::max<qsizetype>(0, kPageSize - used - 8)));
        put_u32(page.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        out.push_back(page);
    }
    return out;
}

} // namespace vx::jet::write
