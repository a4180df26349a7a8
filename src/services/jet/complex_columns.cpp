/*
 * Resolves the values of one table's complex columns. read_complex_values finds MSysComplexColumns
 * in the catalog and scans its rows for those whose owner id names this table. For each matching
 * complex column, it reads the linked flat table and joins its values per key into a map. each_row
 * decodes only the columns each step asks for.
 */
#include "services/jet/complex_columns.h"

#include "services/jet/row_decoder.h"
#include "services/jet/table_scan.h"

#include <functional>

namespace vx::jet {

namespace {

// Ids carry the TDEF page in their low 24 bits, and the top byte is dropped before comparing.
constexpr std::uint32_t kIdMask = 0x00FFFFFF;

int column_index(const TableDef& def, const QString& name) {
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Any non-integer kind, null included, gives -1. In the owner test this becomes 0xFFFFFFFF, which
// no masked page can equal.
std::int64_t as_integer(const vx::Value& v) {
    switch (v.kind()) {
    case vx::Value::Kind::Int32:
        return v.as_int32();
    case vx::Value::Kind::Int16:
        return v.as_int16();
    case vx::Value::Kind::UInt8:
        return v.as_uint8();
    case vx::Value::Kind::Int64:
        return v.as_int64();
    default:
        return -1;
    }
}

// The given columns of every row of a table; the others (a flat table's file data) are
// never decoded.
void each_row(const PageFile& file, const TableDef& def, int code_page, std::vector<int> columns,
              const std::function<void(const std::vector<vx::Value>&)>& sink) {
    const RowDecoder decoder(file, def, code_page);
    std::vector<RawField> fields;
    // Holds only the requested columns, in the order given, so the sink's row[k] is column
    // columns[k].
    std::vector<vx::Value> values(columns.size());
    scan_rows(file, def, [&](ByteView row) {
        decoder.crack(row, fields);
        for (std::size_t k = 0; k < columns.size(); ++k)
            values[k] = decoder.value(def.columns[size_t(columns[k])], fields[size_t(columns[k])]);
        sink(values);
        return true;
    });
}

ComplexValues read_flat_table(const PageFile& file, std::uint32_t tdef_page, const QString& column,
                              int code_page) {
    const TableDef flat = read_table_def(file, tdef_page, code_page);
    // The key column is named after the complex column with a leading "_" (the name it had
    // when it was made: a renamed column keeps the old one); besides it the table has a
    // counter, and the value: FileName for attachments, "value" for multi-value lists, the
    // memo itself (next to its Modified_ stamp) for an append-only memo's history.
    int key = column_index(flat, u'_' + column);
    // Fallback when no column carries the expected name: the first Long column that is not a
    // counter and whose name starts with an underscore.
    for (std::size_t i = 0; key < 0 && i < flat.columns.size(); ++i) {
        const ColumnDef& c = flat.columns[i];
        if (c.type == kLong && !(c.flags & kAutoNumber) && c.name.startsWith(u'_')) key = int(i);
    }
    int shown = column_index(flat, QStringLiteral("FileName"));
    if (shown < 0) shown = column_index(flat, QStringLiteral("value"));
    // Last fallback for the value: the first column that is neither the key, a counter nor a
    // Modified_ stamp.
    for (std::size_t i = 0; shown < 0 && i < flat.columns.size(); ++i) {
        const ColumnDef& c = flat.columns[i];
        if (int(i) != key && !(c.flags & kAutoNumber) &&
            !c.name.startsWith(QLatin1StringView("Modified_")))
            shown = int(i);
    }
    // The key must be a Long, because rows are grouped by its Int32 value.
    if (shown < 0 || key < 0 || flat.columns[size_t(key)].type != kLong)
        throw FormatError(
            QStringLiteral("the values table of column %1 has no value or key column").arg(column));
    ComplexValues out;
    each_row(file, flat, code_page, {key, shown}, [&](const std::vector<vx::Value>& row) {
        // Rows with a non-Int32 key or a null value are skipped. Values sharing a key are joined
        // in scan order, so key 7 with a.jpg then b.png gives out[7] = "a.jpg; b.png".
        if (row[0].kind() != vx::Value::Kind::Int32) return;
        const vx::Value& v = row[1];
        if (v.is_null()) return;
        QString& joined = out[row[0].as_int32()];
        if (!joined.isEmpty()) joined += QStringLiteral("; ");
        joined += vx::value_to_text(v);
    });
    return out;
}

} // namespace

std::vector<ComplexValues> read_complex_values(const PageFile& file,
                                               const std::vector<CatalogEntry>& catalog,
                                               const TableDef& def, int code_page) {
    // One map per column, indexed like def.columns. Non-complex columns keep an empty map.
    std::vector<ComplexValues> out(def.columns.size());
    bool any = false;
    for (const ColumnDef& c : def.columns)
        any = any || c.type == kComplex;
    // A table with no complex column never needs MSysComplexColumns, so databases without it still
    // load.
    if (!any) return out;

    const CatalogEntry* system = nullptr;
    // If several catalog tables share the name, the last one wins.
    for (const CatalogEntry& e : catalog)
        if (e.is_table() &&
            e.name.compare(QLatin1StringView("MSysComplexColumns"), Qt::CaseInsensitive) == 0)
            system = &e;
    if (!system) throw FormatError(QStringLiteral("the database lacks MSysComplexColumns"));
    const TableDef links = read_table_def(file, system->tdef_page(), code_page);
    const int name = column_index(links, QStringLiteral("ColumnName"));
    const int owner = column_index(links, QStringLiteral("ConceptualTableID"));
    const int flat = column_index(links, QStringLiteral("FlatTableID"));
    if (name < 0 || owner < 0 || flat < 0)
        throw FormatError(QStringLiteral("MSysComplexColumns lacks one of its columns"));

    each_row(file, links, code_page, {name, owner, flat}, [&](const std::vector<vx::Value>& row) {
        // Rows that belong to other tables are skipped by comparing the owner id's low 24 bits
        // with this table's TDEF page.
        if (std::uint32_t(as_integer(row[1])) != (def.tdef_page & kIdMask)) return;
        if (row[0].kind() != vx::Value::Kind::Text) return;
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            const ColumnDef& c = def.columns[i];
            // Names match without regard to case. Each matching complex column gets its flat table
            // read, replacing any earlier map for it.
            if (c.type != kComplex || c.name.compare(row[0].as_text(), Qt::CaseInsensitive) != 0)
                continue;
            const std::uint32_t flat_page = std::uint32_t(as_integer(row[2])) & kIdMask;
            // The flat table must be a table the catalog knows, not the table itself.
            bool known = false;
            for (const CatalogEntry& e : catalog)
                known = known || (e.is_table() && e.tdef_page() == flat_page);
            if (!known || flat_page == def.tdef_page)
                throw FormatError(QStringLiteral("column %1 names no values table").arg(c.name));
            out[i] = read_flat_table(file, flat_page, c.name, code_page);
        }
    });
    return out;
}

} // namespace vx::jet
