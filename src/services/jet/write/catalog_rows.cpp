/*
 * Finds a column by case-insensitive name, reads a cell with out-of-range numbers mapping to one
 * shared NULL, and widens any integer cell to 64 bits.
 */
#include "services/jet/write/catalog_rows.h"

namespace vx::jet::write {

int column_number(const TableDef& def, const char* name) {
    for (const ColumnDef& c : def.columns)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return c.number;
    return -1;
}

const Value& at(const std::vector<Value>& row, int number) {
    static const Value null;
    return number >= 0 && size_t(number) < row.size() ? row[size_t(number)] : null;
}

std::int64_t as_integer(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Int32:
        return v.as_int32();
    case Value::Kind::Int16:
        return v.as_int16();
    case Value::Kind::UInt8:
        return v.as_uint8();
    default:
        // Other kinds go through to_double and truncate toward zero, so 3.9 gives 3.
        return std::int64_t(v.to_double());
    }
}

} // namespace vx::jet::write
