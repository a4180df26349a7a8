#include "services/jet/table_def.h"

#include "services/jet/text_codec.h"

#include <algorithm>
#include <unordered_set>

namespace vx::jet {

const ColumnTypeTraits& column_type_traits(int type) {
    //                              name          width  fixed  long   keyable
    static const ColumnTypeTraits kBoolT{"Yes/No", 0, true, false, true};
    static const ColumnTypeTraits kByteT{"Byte", 1, true, false, true};
    static const ColumnTypeTraits kIntT{"Integer", 2, true, false, true};
    static const ColumnTypeTraits kLongT{"Long", 4, true, false, true};
    static const ColumnTypeTraits kMoneyT{"Currency", 8, true, false, true};
    static const ColumnTypeTraits kFloatT{"Single", 4, true, false, true};
    static const ColumnTypeTraits kDoubleT{"Double", 8, true, false, true};
    static const ColumnTypeTraits kDateTimeT{"Date/Time", 8, true, false, true};
    static const ColumnTypeTraits kBinaryT{"Binary", -1, false, false, false};
    static const ColumnTypeTraits kTextT{"Text", -1, false, false, true};
    static const ColumnTypeTraits kOleT{"OLE", -1, false, true, false};
    static const ColumnTypeTraits kMemoT{"Memo", -1, false, true, false};
    static const ColumnTypeTraits kGuidT{"GUID", 16, true, false, false};
    static const ColumnTypeTraits kNumericT{"Decimal", 17, true, false, false};
    static const ColumnTypeTraits kComplexT{"Attachment/Multi-value", 4, true, false, false};
    static const ColumnTypeTraits kBigIntT{"Large Number", 8, true, false, false};
    static const ColumnTypeTraits kExtendedDateTimeT{"Date/Time Extended", 42, true, false, false};
    static const ColumnTypeTraits kUnknownT{};
    switch (type) {
    case kBool:
        return kBoolT;
    case kByte:
        return kByteT;
    case kInt:
        return kIntT;
    case kLong:
        return kLongT;
    case kMoney:
        return kMoneyT;
    case kFloat:
        return kFloatT;
    case kDouble:
        return kDoubleT;
    case kDateTime:
        return kDateTimeT;
    case kBinary:
        return kBinaryT;
    case kText:
        return kTextT;
    case kOle:
        return kOleT;
    case kMemo:
        return kMemoT;
    case kGuid:
        return kGuidT;
    case kNumeric:
        return kNumericT;
    case kComplex:
        return kComplexT;
    case kBigInt:
        return kBigIntT;
    case kExtendedDateTime:
        return kExtendedDateTimeT;
    default:
        return kUnknownT;
    }
}

const ColumnDef* TableDef::column(const QString& name) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const ColumnDef* TableDef::column_by_number(int number) const {
    for (const ColumnDef& c : columns)
        if (c.number == number) return &c;
    return nullptr;
}

int TableDef::variable_count() const {
    int n = 0;
    for (const ColumnDef& c : columns)
        if (!c.is_fixed()) ++n;
    return n;
}

int TableDef::fixed_area_size() const {
    int end = 0;
    for (const ColumnDef& c : columns)
        if (c.is_fixed()) end = std::max(end, c.fixed_offset + c.length);
    return end;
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

TableDef parse_table_def(const QByteArray& stream, const Layout& l, int code_page, EndMarker end) {
    const CodePageText cp(code_page);
    const bool jet4 = !l.jet3();
    TableDef t;
    t.stream = stream;
    const ByteView s(t.stream);

    t.definition_length = s.u32(8);
    t.row_count = s.u32(l.tdef_row_count);
    if (jet4) {
        t.autonumber = s.u32(20);
        for (int k = 0; k < 16; ++k)
            t.header_rest[k] = s.u8(24 + k);
    }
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
    t.real_indexes.resize(real_count);
    for (RealIndexDef& r : t.real_indexes) {
        ByteView slot = c.take(l.tdef_real_index_slot_size, "an index slot");
        r.slot_before = slot.u32(0);
        r.distinct_keys = slot.u32(4);
        if (jet4) r.slot_after = slot.u32(8);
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
        if (jet4) col.reserved = d.u32(17);
        col.fixed_offset = d.u16(l.column_fixed_offset);
        col.length = d.u16(l.column_length);
    }
    for (ColumnDef& col : t.columns)
        col.name = c.name(l, cp);

    for (RealIndexDef& r : t.real_indexes) {
        ByteView d = c.take(l.real_index_size, "an index definition");
        for (int k = 0; k < 10; ++k) {
            const std::uint16_t number = d.u16(l.real_index_columns + 3 * k);
            if (number == 0xFFFF) continue;
            r.columns.push_back({number, (d.u8(l.real_index_columns + 3 * k + 2) & 0x01) != 0});
        }
        r.page_map = RowPointer::from_u32(d.u32(l.real_index_map));
        r.root_page = d.u32(l.real_index_root);
        r.flags = d.u8(l.real_index_flags);
        if (jet4) {
            r.reserved = d.u32(l.real_index_root + 4);
            for (int k = 0; k < 5; ++k)
                r.reserved_tail[k] = d.u8(l.real_index_flags + 1 + k);
        }
    }
    t.logical_indexes.resize(logical_count);
    for (LogicalIndexDef& x : t.logical_indexes) {
        ByteView d = c.take(l.logical_index_size, "an index definition");
        const int b = l.logical_index_base;
        if (jet4) x.magic = d.u32(0);
        x.number = d.u32(b + 0);
        x.real_index = d.u32(b + 4);
        x.related_table_type = d.u8(b + 8);
        x.related_index = static_cast<std::int32_t>(d.u32(b + 9));
        x.related_tdef_page = d.u32(b + 13);
        x.cascade_update = d.u8(b + 17);
        x.cascade_delete = d.u8(b + 18);
        x.kind = d.u8(b + 19);
        if (jet4) x.reserved = d.u32(b + 20);
    }
    for (LogicalIndexDef& x : t.logical_indexes)
        x.name = c.name(l, cp);

    if (jet4) {
        // The long-value maps close the definition. Rows are read without them, so a reader
        // may stop quietly where they run out; a writer re-encodes them and may not.
        for (;;) {
            if (!c.v.contains(c.at, 2)) {
                if (end == EndMarker::kRequired)
                    throw FormatError(QStringLiteral("a table definition has no end marker"));
                break;
            }
            const std::uint16_t number = c.v.u16(c.at);
            if (number == 0xFFFF) break;
            if (!c.v.contains(c.at, 10) && end == EndMarker::kOptional) break;
            ByteView d = c.take(10, "long value maps");
            t.long_value_maps.push_back(
                {number, RowPointer::from_u32(d.u32(2)), RowPointer::from_u32(d.u32(6))});
        }
    }
    return t;
}

TableDef read_table_def(const PageFile& file, std::uint32_t page, int code_page) {
    std::vector<std::uint32_t> pages;
    QByteArray stream = read_stream(file, page, pages);
    TableDef t = parse_table_def(stream, file.layout(), code_page);
    t.tdef_page = page;
    t.pages = std::move(pages);
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return t;
}

} // namespace vx::jet
