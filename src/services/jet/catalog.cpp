/*
 * Reads MSysObjects into CatalogEntry values. The catalog's TDEF is read from its fixed page, and
 * the needed columns are found by name without regard to case. Each scanned row is cracked into
 * raw fields, and only the Id, ParentId, Name, Type and Flags values are decoded from them.
 */
#include "services/jet/catalog.h"

#include "services/jet/row_decoder.h"
#include "services/jet/table_scan.h"

namespace vx::jet {

bool CatalogEntry::is_system() const {
    return (flags & (kFlagSystem | kFlagSystem2)) != 0;
}

std::vector<CatalogEntry> read_catalog(const PageFile& file, int code_page) {
    const TableDef def = read_table_def(file, kCatalogPage, code_page);
    // A missing column throws FormatError, so the indexes below are always valid.
    auto index_of = [&](const char* name) -> int {
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        throw FormatError(QStringLiteral("the catalog has no column %1").arg(QLatin1String(name)));
    };
    const int id = index_of("Id");
    const int parent = index_of("ParentId");
    const int name = index_of("Name");
    const int type = index_of("Type");
    const int flags = index_of("Flags");

    const RowDecoder decoder(file, def, code_page);
    std::vector<RawField> fields;
    std::vector<CatalogEntry> out;
    // Integer columns may be stored as Int16, Int32 or a byte. Any other kind, null included,
    // reads as 0. Flags stored as Int32 -2147483648 comes back as 0x80000000 through the uint32
    // cast.
    auto number = [&](int column) -> std::int64_t {
        const vx::Value v = decoder.value(def.columns[column], fields[column]);
        switch (v.kind()) {
        case vx::Value::Kind::Int16:
            return v.as_int16();
        case vx::Value::Kind::Int32:
            return v.as_int32();
        case vx::Value::Kind::UInt8:
            return v.as_uint8();
        default:
            return 0;
        }
    };
    scan_rows(file, def, [&](ByteView row) {
        // fields is reused for every row and refilled here before any value is read.
        decoder.crack(row, fields);
        CatalogEntry e;
        e.id = static_cast<std::int32_t>(number(id));
        e.parent_id = static_cast<std::int32_t>(number(parent));
        const vx::Value n = decoder.value(def.columns[name], fields[name]);
        // A Name that is not text leaves the entry's name empty.
        e.name = n.kind() == vx::Value::Kind::Text ? n.as_text() : QString();
        e.type = static_cast<std::int16_t>(number(type));
        e.flags = static_cast<std::uint32_t>(number(flags));
        out.push_back(std::move(e));
        return true;
    });
    return out;
}

} // namespace vx::jet
