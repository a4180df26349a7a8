#include "services/jet/table_def.h"

#include "services/jet/text_codec.h"

#include <algorithm>
#include <unordered_set>

namespace vx::jet {

const char* column_type_name(int type) {
    switch (type) {
    case kBool:
        return "Yes/No";
    case kByte:
        return "Byte";
    case kInt:
        return "Integer";
    case kLong:
        return "Long";
    case kMoney:
        return "Currency";
    case kFloat:
        return "Single";
    case kDouble:
        return "Double";
    case kDateTime:
        return "Date/Time";
    case kBinary:
        return "Binary";
    case kText:
        return "Text";
    case kOle:
        return "OLE";
    case kMemo:
        return "Memo";
    case kGuid:
        return "GUID";
    case kNumeric:
        return "Decimal";
    case kComplex:
        return "Attachment/Multi-value";
    case kBigInt:
        return "Large Number";
    case kExtendedDateTime:
        return "Date/Time Extended";
    default:
        return "Unknown";
    }
}

const ColumnDef* TableDef::column(const QString& name) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

namespace {

QByteArray read_stream(const PageFile& file, std::uint32_t first,
                       std::vector<std::uint32_t>& pages) {
    QByteArray stream;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t page = first;
    while (page != 0 || pages.empty()) {
        if (!seen.insert(page).second)
            throw FormatError(QStringLiteral("the definition pages of a table form a cycle"));
        const ByteView p = file.page_of_type(page, 0x02, "a table definition");
        pages.push_back(page);
        if (pages.size() == 1)
            stream.append(reinterpret_cast<const char*>(p.data()),
                          static_cast<qsizetype>(p.size()));
        else
            stream.append(reinterpret_cast<const char*>(p.data()) + 8,
                          static_cast<qsizetype>(p.size() - 8));
        page = p.u32(4);
    }
    return stream;
}

// Walks the stream and keeps the position, so each part is read where the last ended.
struct Cursor {
    ByteView v;
    std::size_t at = 0;
    ByteView take(std::size_t n, const char* what) {
        ByteView r = v.sub(at, n, what);
        at += n;
        return r;
    }
    QString name(const Layout& l, const CodePageText& cp) {
        const std::size_t n =
            l.name_length_size == 1 ? take(1, "name length").u8(0) : take(2, "name length").u16(0);
        ByteView b = take(n, "a name");
        return l.jet3() ? cp.decode(b) : decode_utf16le(b);
    }
};

} // namespace

TableDef read_table_def(const PageFile& file, std::uint32_t page, int code_page) {
    const Layout& l = file.layout();
    const CodePageText cp(code_page);
    TableDef t;
    t.tdef_page = page;
    t.stream = read_stream(file, page, t.pages);
    const ByteView s(t.stream);

    t.definition_length = s.u32(8);
    t.row_count = s.u32(l.tdef_row_count);
    t.table_type = s.u8(l.tdef_var_columns - 3);
    t.max_columns = s.u16(l.tdef_var_columns - 2);
    t.var_column_count = s.u16(l.tdef_var_columns);
    const std::uint16_t column_count = s.u16(l.tdef_column_count);
    const std::uint32_t logical_count = s.u32(l.tdef_logical_index_count);
    const std::uint32_t real_count = s.u32(l.tdef_real_index_count);
    t.owned_map = RowPointer::from_u32(s.u32(l.tdef_owned_map));
    t.free_map = RowPointer::from_u32(s.u32(l.tdef_free_map));
    // Each index takes bytes of the stream, so counts beyond its size are damage.
    if (std::uint64_t(real_count) * l.real_index_size > s.size() ||
        std::uint64_t(logical_count) * l.logical_index_size > s.size())
        throw FormatError(QStringLiteral("a table definition claims more indexes than it holds"));

    Cursor c{s, std::size_t(l.tdef_real_index_slots)};
    std::vector<std::uint32_t> distinct;
    for (std::uint32_t i = 0; i < real_count; ++i) {
        ByteView slot = c.take(l.tdef_real_index_slot_size, "an index slot");
        distinct.push_back(slot.u32(4));
    }

    t.columns.resize(column_count);
    for (ColumnDef& col : t.columns) {
        ByteView d = c.take(l.column_size, "a column descriptor");
        col.type = d.u8(0);
        col.number = l.jet3() ? d.u8(l.column_number) : d.u16(l.column_number);
        col.var_index = d.u16(l.column_var_index);
        col.row_column_number = d.u16(l.column_row_number);
        for (int k = 0; k < 4; ++k)
            col.misc[k] = d.u8(l.column_misc + k);
        col.flags = d.u8(l.column_flags);
        col.ext_flags = l.column_ext_flags >= 0 ? d.u8(l.column_ext_flags) : 0;
        col.fixed_offset = d.u16(l.column_fixed_offset);
        col.length = d.u16(l.column_length);
    }
    for (ColumnDef& col : t.columns)
        col.name = c.name(l, cp);
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });

    t.real_indexes.resize(real_count);
    for (std::uint32_t i = 0; i < real_count; ++i) {
        RealIndexDef& r = t.real_indexes[i];
        ByteView d = c.take(l.real_index_size, "an index definition");
        for (int k = 0; k < 10; ++k) {
            const std::uint16_t number = d.u16(l.real_index_columns + 3 * k);
            if (number == 0xFFFF) continue;
            r.columns.push_back({number, (d.u8(l.real_index_columns + 3 * k + 2) & 0x01) != 0});
        }
        r.page_map = RowPointer::from_u32(d.u32(l.real_index_map));
        r.root_page = d.u32(l.real_index_root);
        r.flags = d.u8(l.real_index_flags);
        r.distinct_keys = distinct[i];
    }
    t.logical_indexes.resize(logical_count);
    for (LogicalIndexDef& x : t.logical_indexes) {
        ByteView d = c.take(l.logical_index_size, "an index definition");
        const int b = l.logical_index_base;
        x.number = d.u32(b + 0);
        x.real_index = d.u32(b + 4);
        x.related_table_type = d.u8(b + 8);
        x.related_index = static_cast<std::int32_t>(d.u32(b + 9));
        x.related_tdef_page = d.u32(b + 13);
        x.cascade_update = d.u8(b + 17);
        x.cascade_delete = d.u8(b + 18);
        x.kind = d.u8(b + 19);
    }
    for (LogicalIndexDef& x : t.logical_indexes)
        x.name = c.name(l, cp);

    if (!l.jet3()) {
        // The long-value maps close the definition; stop quietly where they run out,
        // since rows are read without them.
        while (c.v.contains(c.at, 2)) {
            const std::uint16_t number = c.v.u16(c.at);
            if (number == 0xFFFF || !c.v.contains(c.at, 10)) break;
            ByteView d = c.take(10, "long value maps");
            t.long_value_maps.push_back(
                {number, RowPointer::from_u32(d.u32(2)), RowPointer::from_u32(d.u32(6))});
        }
    }
    return t;
}

int type_storage_width(int type) {
    switch (type) {
    case kBool:
        return 0;
    case kByte:
        return 1;
    case kInt:
        return 2;
    case kLong:
    case kFloat:
    case kComplex:
        return 4;
    case kMoney:
    case kDouble:
    case kDateTime:
    case kBigInt:
        return 8;
    case kExtendedDateTime:
        return 42;
    case kGuid:
        return 16;
    case kNumeric:
        return 17;
    default:
        return -1;
    }
}

} // namespace vx::jet
