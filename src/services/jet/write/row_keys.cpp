/*
 * Builds the index key bytes for a staged row and lays out how a table's columns are stored.
 * make_index_key walks the index's columns in order and appends each column's encoded piece to one
 * byte string, using the append_* helpers. index_keyable and index_skips_row decide beforehand
 * whether an index can be keyed at all and whether a given row gets an entry. layout_columns must
 * run on the column list before rows are encoded, because the var index and fixed offset it sets
 * are what each column's place in the row bytes rests on.
 */
#include "services/jet/write/row_keys.h"

#include "services/jet/write/index_key.h"

#include <algorithm>

namespace vx::jet::write {

bool index_skips_row(const TableDef&, const RealIndexDef& index, const std::vector<Value>& row) {
    // Without the 0x02 flag every row is indexed, all-NULL rows included. A column number past the
    // end of the row counts as NULL, so a short row can be skipped.
    if (!(index.flags & 0x02)) return false;
    for (const IndexColumn& ic : index.columns)
        if (ic.column_number < row.size() && !row[ic.column_number].is_null()) return false;
    return true;
}

bool index_keyable(const TableDef& def, const RealIndexDef& index) {
    for (const IndexColumn& ic : index.columns) {
        const ColumnDef* c = def.column_by_number(ic.column_number);
        // A column number that names no column, a type that isn't keyable, or a text column whose
        // misc word is any sort order other than kGeneralLegacySortOrder makes the whole index
        // unkeyable.
        if (!c || !column_type_traits(c->type).keyable ||
            (c->type == kText && c->misc_word() != kGeneralLegacySortOrder))
            return false;
    }
    return true;
}

bool make_index_key(const TableDef& def, const RealIndexDef& index, const std::vector<Value>& row,
                    QByteArray* key, QString* error) {
    key->clear();
    for (const IndexColumn& ic : index.columns) {
        const ColumnDef* c = def.column_by_number(ic.column_number);
        if (!c || !column_type_traits(c->type).keyable) {
            *error = QStringLiteral("无法为该列类型生成索引键");
            return false;
        }
        const bool asc = ic.ascending;
        // A row shorter than the column number reads as NULL and is keyed like any other NULL.
        const Value& v = ic.column_number < row.size() ? row[ic.column_number] : Value();
        if (c->type == kBool) {
            // Never NULL: the non-null entry flag, then the value (true sorts first).
            const bool on = !v.is_null() && v.kind() == Value::Kind::Bool && v.as_bool();
            // Ascending gives 7F 00 for true and 7F FF for false; descending flips both bytes,
            // giving 80 FF for true and 80 00 for false.
            key->append(char(asc ? 0x7F : 0x80));
            key->append(char(on == asc ? 0x00 : 0xFF));
            continue;
        }
        if (v.is_null()) {
            append_null_key(*key, asc);
            continue;
        }
        switch (c->type) {
        case kByte:
            append_byte_key(*key, std::uint8_t(v.to_double()), asc);
            break;
        case kInt:
            append_int_key(*key, std::int16_t(v.to_double()), 2, asc);
            break;
        case kLong:
            append_int_key(
                *key, v.kind() == Value::Kind::Int32 ? v.as_int32() : std::int32_t(v.to_double()),
                4, asc);
            break;
        case kMoney:
            // An Int64 is taken as already scaled; any other kind is multiplied by 10000 and
            // truncated, so 12.345 becomes 123450.
            append_int_key(*key,
                           v.kind() == Value::Kind::Int64 ? v.as_int64()
                                                          : std::int64_t(v.to_double() * 10000),
                           8, asc);
            break;
        case kFloat:
            append_single_key(
                *key, v.kind() == Value::Kind::Single ? v.as_single() : float(v.to_double()), asc);
            break;
        case kDouble:
            append_double_key(*key, v.to_double(), asc);
            break;
        case kDateTime:
            // A DateTime value is keyed by its serial day number, so it sorts with plain numbers
            // of the same day count.
            append_double_key(*key,
                              v.kind() == Value::Kind::DateTime
                                  ? datetime_to_serial(v.as_datetime())
                                  : v.to_double(),
                              asc);
            break;
        case kText:
            // A non-text value in a text column fails with the same message, with empty text in
            // it.
            if (v.kind() != Value::Kind::Text || !append_text_key(*key, v.as_text(), asc)) {
                *error =
                    QStringLiteral("文本“%1”含有该排序规则无法排序的字符（基本多文种平面以外）")
                        .arg(v.kind() == Value::Kind::Text ? v.as_text() : QString());
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

void layout_columns(TableDef& def) {
    std::vector<ColumnDef*> by_number;
    for (ColumnDef& c : def.columns)
        by_number.push_back(&c);
    // Pointers are sorted by column number, so the order of def.columns itself is left as it was.
    std::sort(by_number.begin(), by_number.end(),
              [](const ColumnDef* a, const ColumnDef* b) { return a->number < b->number; });
    int vars = 0;
    int offset = 0;
    for (ColumnDef* c : by_number) {
        // Each column, fixed ones too, gets the count of variable columns numbered before it. For
        // columns 1 fixed of 4 bytes, 2 variable, 3 BOOL and 4 fixed of 2 bytes: column 1 gets var
        // index 0 and offset 0, column 2 var index 0, column 3 var index 1 and offset 0, and
        // column 4 var index 1 and offset 4.
        c->var_index = std::uint16_t(vars);
        if (!c->is_fixed()) {
            c->fixed_offset = 0;
            ++vars;
        } else if (c->type == kBool) {
            c->fixed_offset = 0;
        } else {
            c->fixed_offset = std::uint16_t(offset);
            offset += c->length;
        }
    }
}

} // namespace vx::jet::write
