/*
 * Reads and writes the byte stream of a table definition and answers simple questions about its
 * columns and indexes. The stream holds a 63-byte header, then a 12-byte slot per real index,
 * 25-byte column descriptors, column names, 52-byte real index definitions, 28-byte logical index
 * definitions and their names. It ends with long-value map entries closed by 0xFFFF, and
 * parse_table_def and encode_table_def both walk it in that order. A definition spanning several
 * pages is joined by read_definition_stream before parsing and cut by split_tdef_pages after
 * encoding; on every page after the first, the first 8 bytes go to a page header. The caller
 * allocates tdef_page_count(stream) pages beforehand so split_tdef_pages can link each page to the
 * next.
 */
#include "services/jet/write/table_def.h"

#include "services/jet/write/byte_io.h"

#include <algorithm>

namespace vx::jet::write {

namespace {
constexpr int kHeaderSize = 63;
constexpr int kRealSlotSize = 12;
constexpr int kColumnSize = 25;
constexpr int kRealIndexSize = 52;
constexpr int kLogicalIndexSize = 28;
constexpr std::uint32_t kTableMagic = 1625;
constexpr std::uint32_t kIndexMagic = 1923;
constexpr int kContinuationHeader = 8;
}  // namespace

// The types listed here are stored in the row's fixed area; any other type code counts as
// variable.
bool is_fixed_type(std::uint8_t type) {
    switch (type) {
    case kBool:
    case kByte:
    case kInt:
    case kLong:
    case kMoney:
    case kFloat:
    case kDouble:
    case kDateTime:
    case kGuid:
    case kNumeric:
        return true;
    default:
        return false;
    }
}

bool is_long_value_type(std::uint8_t type) { return type == kMemo || type == kOle; }

// A negative width from type_storage_width becomes 0.
int fixed_type_size(std::uint8_t type) { return std::max(0, type_storage_width(type)); }

// Slots whose column number is 0xFFFF are unused and not counted.
int RealIndexDef::column_count() const {
    int n = 0;
    for (const IndexColumn& c : columns)
        if (c.number != 0xFFFF)
            ++n;
    return n;
}

int TableDef::variable_count() const {
    int n = 0;
    for (const ColumnDef& c : columns)
        if (!c.fixed())
            ++n;
    return n;
}

// A linear search by the column's number, not its position, returning the first match or null.
const ColumnDef* TableDef::column_by_number(int number) const {
    for (const ColumnDef& c : columns)
        if (c.number == number)
            return &c;
    return nullptr;
}

// The fixed area ends where the farthest fixed column ends: columns at offset 0 length 4 and
// offset 4 length 8 give 12. A table with no fixed column gives 0.
int TableDef::fixed_area_size() const {
    int end = 0;
    for (const ColumnDef& c : columns)
        if (c.fixed())
            end = std::max(end, c.fixed_offset + c.length);
    return end;
}

// Continuation pages drop their first 8 header bytes, so the pieces join into the plain stream. An
// empty chain gives an empty stream, which parse_table_def rejects as too short.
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
    // Every failure goes through here; the reason is prefixed and stored only when error is
    // non-null.
    auto fail = [error](const QString& why) {
        if (error)
            *error = QStringLiteral("表定义损坏：") + why;
        return false;
    };
    const char* s = stream.constData();
    const qsizetype n = stream.size();
    // The whole header must be present, and byte 0 must be the TDEF page type 0x02.
    if (n < kHeaderSize || s[0] != 0x02)
        return fail(QStringLiteral("不是表定义页"));
    TableDef d;
    // Header offsets: bytes 16 and 20 hold the row count and autonumber, 41 max columns, 45 the
    // column count, 47 and 51 the logical and real index counts, and 55 and 59 the two map
    // pointers. Byte 43, the variable column count, is not read.
    d.row_count = get_u32(s + 16);
    d.autonumber = get_u32(s + 20);
    std::copy(s + 24, s + 40, d.header_rest.begin());
    d.table_type = std::uint8_t(s[40]);
    d.max_columns = get_u16(s + 41);
    const int column_count = get_u16(s + 45);
    const std::uint32_t logical_count = get_u32(s + 47);
    const std::uint32_t real_count = get_u32(s + 51);
    d.owned_map = get_u32(s + 55);
    d.free_map = get_u32(s + 59);
    // The counts are bounded before they size any vector, so a damaged header cannot ask for a
    // huge allocation.
    if (logical_count > 1000 || real_count > 1000 || real_count > logical_count + 1000)
        return fail(QStringLiteral("索引数目不合理"));
    qsizetype pos = kHeaderSize;
    // need(bytes) is true when that many bytes remain past pos; each block is checked before it is
    // read.
    auto need = [&](qsizetype bytes) { return pos + bytes <= n; };
    if (!need(qsizetype(real_count) * kRealSlotSize))
        return fail(QStringLiteral("索引槽越界"));
    d.real_indexes.resize(real_count);
    for (RealIndexDef& r : d.real_indexes) {
        r.slot_before = get_u32(s + pos);
        r.distinct = get_u32(s + pos + 4);
        r.slot_after = get_u32(s + pos + 8);
        pos += kRealSlotSize;
    }
    if (!need(qsizetype(column_count) * kColumnSize))
        return fail(QStringLiteral("列描述越界"));
    d.columns.resize(column_count);
    for (ColumnDef& c : d.columns) {
        const char* p = s + pos;
        c.type = std::uint8_t(p[0]);
        // Descriptor bytes 1..4 are skipped here; the encoder writes the table magic there.
        c.number = get_u16(p + 5);
        c.var_index = get_u16(p + 7);
        c.ordinal = get_u16(p + 9);
        c.misc = get_u32(p + 11);
        c.flags = std::uint8_t(p[15]);
        c.ext_flags = std::uint8_t(p[16]);
        c.reserved = get_u32(p + 17);
        c.fixed_offset = get_u16(p + 21);
        c.length = get_u16(p + 23);
        pos += kColumnSize;
    }
    auto read_name = [&](QString* name) {
        if (!need(2))
            return false;
        const int len = get_u16(s + pos);
        pos += 2;
        // Names are UTF-16 with a byte length, so an odd length cannot hold whole characters and
        // fails.
        if (!need(len) || (len & 1))
            return false;
        *name = QString::fromUtf16(reinterpret_cast<const char16_t*>(s + pos), len / 2);
        pos += len;
        return true;
    };
    for (ColumnDef& c : d.columns)
        if (!read_name(&c.name))
            return fail(QStringLiteral("列名越界"));
    if (!need(qsizetype(real_count) * kRealIndexSize))
        return fail(QStringLiteral("索引定义越界"));
    for (RealIndexDef& r : d.real_indexes) {
        const char* p = s + pos;
        // Ten 3-byte column slots start at byte 4, and bytes 0..3 are skipped. Bytes 34..51 hold
        // the map, root, unknown word, flags and the 5-byte tail.
        for (int i = 0; i < 10; ++i) {
            r.columns[size_t(i)].number = get_u16(p + 4 + 3 * i);
            r.columns[size_t(i)].flags = std::uint8_t(p[6 + 3 * i]);
        }
        r.map = get_u32(p + 34);
        r.root = get_u32(p + 38);
        r.unknown = get_u32(p + 42);
        r.flags = std::uint8_t(p[46]);
        std::copy(p + 47, p + 52, r.tail.begin());
        pos += kRealIndexSize;
    }
    if (!need(qsizetype(logical_count) * kLogicalIndexSize))
        return fail(QStringLiteral("逻辑索引越界"));
    d.logical_indexes.resize(logical_count);
    for (LogicalIndexDef& l : d.logical_indexes) {
        const char* p = s + pos;
        l.magic = get_u32(p);
        l.number = get_u32(p + 4);
        l.real = get_u32(p + 8);
        l.related_type = std::uint8_t(p[12]);
        l.related_index = std::int32_t(get_u32(p + 13));
        l.related_page = get_u32(p + 17);
        l.cascade_update = std::uint8_t(p[21]);
        l.cascade_delete = std::uint8_t(p[22]);
        l.kind = std::uint8_t(p[23]);
        l.reserved = get_u32(p + 24);
        pos += kLogicalIndexSize;
    }
    for (LogicalIndexDef& l : d.logical_indexes)
        if (!read_name(&l.name))
            return fail(QStringLiteral("索引名越界"));
    // Long-value map entries are 10 bytes each (column, owned, free) and run until a 0xFFFF column
    // word. A stream that ends before that marker fails.
    while (true) {
        if (!need(2))
            return fail(QStringLiteral("缺少结束标记"));
        const std::uint16_t col = get_u16(s + pos);
        if (col == 0xFFFF)
            break;
        if (!need(10))
            return fail(QStringLiteral("长值映射越界"));
        d.long_value_maps.push_back({col, get_u32(s + pos + 2), get_u32(s + pos + 6)});
        pos += 10;
    }
    *out = std::move(d);
    return true;
}

QByteArray encode_table_def(const TableDef& d) {
    QByteArray s(kHeaderSize, '\0');
    char* h = s.data();
    // Byte 0 is the page type and byte 1 is 0x01. Bytes 2..7 stay zero here and are set per page
    // by split_tdef_pages.
    h[0] = 0x02;
    h[1] = 0x01;
    put_u32(h + 12, kTableMagic);
    put_u32(h + 16, d.row_count);
    put_u32(h + 20, d.autonumber);
    std::copy(d.header_rest.begin(), d.header_rest.end(), h + 24);
    h[40] = char(d.table_type);
    put_u16(h + 41, d.max_columns);
    // The variable column count is derived from the columns, not kept in TableDef.
    put_u16(h + 43, std::uint32_t(d.variable_count()));
    put_u16(h + 45, std::uint32_t(d.columns.size()));
    put_u32(h + 47, std::uint32_t(d.logical_indexes.size()));
    put_u32(h + 51, std::uint32_t(d.real_indexes.size()));
    put_u32(h + 55, d.owned_map);
    put_u32(h + 59, d.free_map);
    for (const RealIndexDef& r : d.real_indexes) {
        append_u32(s, r.slot_before);
        append_u32(s, r.distinct);
        append_u32(s, r.slot_after);
    }
    for (const ColumnDef& c : d.columns) {
        append_u8(s, c.type);
        // Descriptor bytes 1..4 always carry the table magic, whatever value was parsed.
        append_u32(s, kTableMagic);
        append_u16(s, c.number);
        append_u16(s, c.var_index);
        append_u16(s, c.ordinal);
        append_u32(s, c.misc);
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
        for (const IndexColumn& c : r.columns) {
            append_u16(s, c.number);
            // An unused slot (0xFFFF) is written with flag 0 whatever flags it holds.
            append_u8(s, c.number == 0xFFFF ? 0 : c.flags);
        }
        append_u32(s, r.map);
        append_u32(s, r.root);
        append_u32(s, r.unknown);
        append_u8(s, r.flags);
        s.append(reinterpret_cast<const char*>(r.tail.data()), 5);
    }
    for (const LogicalIndexDef& l : d.logical_indexes) {
        append_u32(s, l.magic);
        append_u32(s, l.number);
        append_u32(s, l.real);
        append_u8(s, l.related_type);
        append_u32(s, std::uint32_t(l.related_index));
        append_u32(s, l.related_page);
        append_u8(s, l.cascade_update);
        append_u8(s, l.cascade_delete);
        append_u8(s, l.kind);
        append_u32(s, l.reserved);
    }
    for (const LogicalIndexDef& l : d.logical_indexes)
        append_name(l.name);
    for (const LongValueMaps& m : d.long_value_maps) {
        append_u16(s, m.column);
        append_u32(s, m.owned);
        append_u32(s, m.free);
    }
    append_u16(s, 0xFFFF);
    // Byte 8 receives the total stream length, including the end marker written just above.
    put_u32(s.data() + 8, std::uint32_t(s.size()));
    return s;
}

// Example: a stream of kPageSize + 1 bytes leaves rest 1, and each further page carries kPageSize
// - 8 bytes, so it needs 1 + 1 = 2 pages. A stream of exactly kPageSize bytes needs 1.
int tdef_page_count(const QByteArray& stream) {
    if (stream.size() <= kPageSize)
        return 1;
    const qsizetype rest = stream.size() - kPageSize;
    const qsizetype per = kPageSize - kContinuationHeader;
    return int(1 + (rest + per - 1) / per);
}

// The first page keeps the stream's own bytes from 8 onward. Bytes 0..7 of every page are
// rewritten as the type, 0x01, the free space at byte 2 and the next page's number at byte 4,
// which is 0 on the last page.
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
        // Free space is the page size minus the bytes used minus 8, clamped at 0 for a full page.
        put_u16(page.data() + 2, std::uint32_t(std::max<qsizetype>(0, kPageSize - used - 8)));
        put_u32(page.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        out.push_back(page);
    }
    return out;
}

}  // namespace vx::jet::write
