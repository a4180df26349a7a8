/*
 * Converts between a table row's values and Jet 4 row bytes, and between QString and Jet text
 * bytes. A row holds a 2-byte column count, then the fixed area from offset 2, then variable data,
 * then a trailer: the end-of-data offset, the variable offsets last column first, and their count,
 * with the presence mask at the very end. encode_row builds this front to back in a stack buffer,
 * while decode_row takes the count from the front and the mask and offset tables from the back.
 * put_fixed and get_fixed handle one fixed-width value each way, and variable text uses the same
 * compressed or UTF-16 forms as encode_text and decode_text.
 */
#include "services/jet/write/row_codec.h"

#include "services/jet/write/byte_io.h"

#include <algorithm>

namespace vx::jet::write {

namespace {

// NUL is refused because a zero byte switches mode in decode_text, and characters above 0xFF need
// two bytes.
bool fits_one_byte(const QString& text) {
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0xFF) return false;
    return true;
}

// The fixed storage of one value; false when the kind does not suit the column.
bool put_fixed(char* at, const ColumnDef& c, const Value& v) {
    // Numbers go in through plain casts that truncate toward zero: 3.9 stored in a Byte column
    // becomes 3.
    switch (c.type) {
    case kByte:
        if (!v.is_number()) return false;
        at[0] = char(std::uint8_t(v.to_double()));
        return true;
    case kInt:
        if (!v.is_number()) return false;
        put_u16(at, std::uint16_t(std::int16_t(v.to_double())));
        return true;
    case kLong:
        if (!v.is_number()) return false;
        put_u32(at, std::uint32_t(v.kind() == Value::Kind::Int32 ? v.as_int32()
                                                                 : std::int32_t(v.to_double())));
        return true;
    case kMoney: {
        if (!v.is_number()) return false;
        // An Int64 is taken as the stored, already scaled amount, and any other number is
        // multiplied by 10000, so 1.5 becomes 15000. The low 32 bits are written first.
        const std::int64_t raw =
            v.kind() == Value::Kind::Int64 ? v.as_int64() : std::int64_t(v.to_double() * 10000.0);
        put_u32(at, std::uint32_t(raw & 0xFFFFFFFF));
        put_u32(at + 4, std::uint32_t(std::uint64_t(raw) >> 32));
        return true;
    }
    case kFloat:
        if (!v.is_number()) return false;
        put_f32(at, v.kind() == Value::Kind::Single ? v.as_single() : float(v.to_double()));
        return true;
    case kDouble:
        if (!v.is_number()) return false;
        put_f64(at, v.to_double());
        return true;
    case kDateTime:
        // A DateTime value is turned into a serial number, and a plain number is taken as the
        // serial itself.
        if (v.kind() == Value::Kind::DateTime)
            put_f64(at, datetime_to_serial(v.as_datetime()));
        else if (v.is_number())
            put_f64(at, v.to_double());
        else
            return false;
        return true;
    case kGuid:
    case kNumeric:
        // GUID and Numeric values must be bytes of exactly the column's length.
        if (v.kind() != Value::Kind::Bytes || v.as_bytes().size() != c.length) return false;
        std::copy(v.as_bytes().begin(), v.as_bytes().end(), at);
        return true;
    default:
        return false;
    }
}

Value get_fixed(const char* at, const ColumnDef& c) {
    switch (c.type) {
    case kByte:
        return Value::uint8(std::uint8_t(at[0]));
    case kInt:
        return Value::int16(std::int16_t(get_u16(at)));
    case kLong:
        return Value::int32(std::int32_t(get_u32(at)));
    case kMoney:
        // The raw scaled amount is returned (15000 for 1.5), the same form that put_fixed takes
        // from an Int64.
        return Value::int64(
            std::int64_t(std::uint64_t(get_u32(at)) | (std::uint64_t(get_u32(at + 4)) << 32)));
    case kFloat:
        return Value::single(get_f32(at));
    case kDouble:
        return Value::real(get_f64(at));
    case kDateTime:
        // Kept as the stored serial number: exact for index keys, whatever the value.
        return Value::real(get_f64(at));
    default:
        // Any other type, such as GUID or Numeric, comes back as the column's raw bytes.
        return Value::bytes(QByteArray(at, c.length));
    }
}

} // namespace

QByteArray encode_text(const QString& text, bool compressible) {
    // "abc" becomes FF FE 61 62 63, five bytes instead of six. Text shorter than 3 characters
    // would gain nothing from the 2-byte marker.
    if (compressible && text.size() >= 3 && text.size() <= 1024 && fits_one_byte(text)) {
        QByteArray out;
        out.reserve(text.size() + 2);
        out.append("\xFF\xFE", 2);
        for (QChar c : text)
            out.append(char(c.unicode()));
        return out;
    }
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString decode_text(const char* bytes, int length) {
    if (length >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE) {
        QString out;
        // Decoding starts in one-byte mode, and each zero byte flips between one- and two-byte
        // characters: FF FE 41 42 gives "AB".
        bool compressed = true;
        int i = 2;
        while (i < length) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out.append(QChar(char16_t(std::uint8_t(bytes[i]))));
                ++i;
            } else {
                // An odd trailing byte in two-byte mode is dropped.
                if (i + 1 >= length) break;
                out.append(QChar(char16_t(get_u16(bytes + i))));
                i += 2;
            }
        }
        return out;
    }
    // Without the marker the bytes are UTF-16 units, and an odd last byte is ignored.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes), length / 2);
}

bool encode_row(const TableDef& def, const std::vector<Value>& values, QByteArray* row,
                QString* error) {
    // The count written is max_columns, and mask bits follow column numbers, so 256 columns need
    // the whole 32-byte mask.
    const int ncols = def.max_columns;
    const int mask_len = (ncols + 7) / 8;
    const int fixed_size = def.fixed_area_size();
    const int nvar = def.variable_count();

    // Variable columns by var index.
    std::vector<const ColumnDef*> by_var(size_t(nvar), nullptr);
    // A variable column whose var_index is out of range is left out, and a var index with no
    // column gets zero length.
    for (const ColumnDef& c : def.columns)
        if (!c.is_fixed() && c.var_index < nvar) by_var[c.var_index] = &c;

    // The row is built in a buffer of the most a row may hold (and the trailing tables);
    // `size` goes on counting past it, for the message, once a value no longer fits.
    constexpr int kRoom = kMaxRowSize + 2 * 256 + 2 * 8 + 64;
    char out[kRoom];
    int size = 2 + fixed_size;
    // The count, the fixed area and the mask alone already pass the limit.
    if (size + mask_len > kMaxRowSize) {
        *error = QStringLiteral("记录太大：一行最多 %1 字节，这一行有 %2 字节")
                     .arg(kMaxRowSize)
                     .arg(size + mask_len);
        return false;
    }
    std::fill(out, out + size, '\0');
    put_u16(out, std::uint32_t(ncols));
    char mask[32] = {};
    auto set_present = [&mask](int number) {
        mask[number / 8] = char(mask[number / 8] | (1 << (number % 8)));
    };
    auto value_of = [&values](int number) -> const Value& {
        static const Value null;
        // Values missing at the end of `values` count as null.
        return size_t(number) < values.size() ? values[size_t(number)] : null;
    };
    auto bad_kind = [&](const ColumnDef& c, const Value& v) {
        *error = QStringLiteral("列 [%1] 不能存放 %2 类型的值").arg(c.name, kind_name(v.kind()));
        return false;
    };
    // Bytes are written only while they stay within kMaxRowSize; beyond that, put only counts
    // them.
    auto put = [&](const char* bytes, int length) {
        if (size + length <= kMaxRowSize) std::copy(bytes, bytes + length, out + size);
        size += length;
    };

    for (const ColumnDef& c : def.columns) {
        if (!c.is_fixed()) continue;
        const Value& v = value_of(c.number);
        // A Bool column has no storage: only a true value sets its mask bit.
        if (c.type == kBool) {
            if (!v.is_null() && (v.kind() == Value::Kind::Bool ? v.as_bool() : v.to_double() != 0))
                set_present(c.number);
            continue;
        }
        // A null leaves its mask bit clear and its fixed bytes zero.
        if (v.is_null()) continue;
        // A column placed outside the fixed area is reported the same way as a value of the wrong
        // kind.
        if (c.fixed_offset + c.length > fixed_size || !put_fixed(out + 2 + c.fixed_offset, c, v))
            return bad_kind(c, v);
        set_present(c.number);
    }

    if (nvar > 0) {
        std::uint16_t offsets[256];
        for (int k = 0; k < nvar; ++k) {
            // The start is recorded even for null or absent columns, which gives them zero length.
            // Offsets of 20, 20 and 25 mean column 0 is empty and column 1 spans [20,25).
            offsets[k] = std::uint16_t(size);
            const ColumnDef* c = by_var[size_t(k)];
            if (!c) continue;
            const Value& v = value_of(c->number);
            if (v.is_null()) continue;
            if (c->type == kText || c->type == kMemo) {
                if (v.kind() != Value::Kind::Text) return bad_kind(*c, v);
                const QString& text = v.as_text();
                // Non-empty memo text is refused, while an empty memo writes no bytes but still
                // sets its mask bit.
                if (c->type == kMemo && !text.isEmpty()) {
                    *error = QStringLiteral("暂不支持写入备注列 [%1]").arg(c->name);
                    return false;
                }
                // These are the same conditions as encode_text, so a variable text value matches
                // its standalone encoding.
                if (c->is_compressible() && text.size() >= 3 && text.size() <= 1024 &&
                    fits_one_byte(text)) {
                    put("\xFF\xFE", 2);
                    if (size + text.size() <= kMaxRowSize)
                        for (qsizetype i = 0; i < text.size(); ++i)
                            out[size + i] = char(text[i].unicode());
                    size += int(text.size());
                } else if (size + 2 * text.size() <= kMaxRowSize) {
                    for (qsizetype i = 0; i < text.size(); ++i)
                        put_u16(out + size + 2 * i, text[i].unicode());
                    size += int(2 * text.size());
                } else {
                    // Too long: the text is only counted, so the error can report the full size.
                    size += int(2 * text.size());
                }
            } else if (c->type == kBinary) {
                if (v.kind() != Value::Kind::Bytes) return bad_kind(*c, v);
                // The length is capped at kRoom, which is still enough to push size past the
                // limit.
                put(v.as_bytes().constData(), int(std::min<qsizetype>(v.as_bytes().size(), kRoom)));
            } else {
                *error = QStringLiteral("暂不支持写入长值列 [%1]").arg(c->name);
                return false;
            }
            set_present(c->number);
            // The loop stops once over the limit, and the final check reports the size reached so
            // far.
            if (size > kMaxRowSize) break;
        }
        if (size <= kMaxRowSize) {
            // End of data, the offsets last column first, and their count.
            put_u16(out + size, std::uint32_t(size));
            for (int k = nvar - 1; k >= 0; --k)
                put_u16(out + size + 2 + 2 * (nvar - 1 - k), offsets[k]);
            put_u16(out + size + 2 + 2 * nvar, std::uint32_t(nvar));
        }
        // The trailer is counted even when it was not written, for the size check.
        size += 4 + 2 * nvar;
    }
    if (size + mask_len <= kRoom) std::copy(mask, mask + mask_len, out + size);
    size += mask_len;
    // This check covers data, trailer and mask together.
    if (size > kMaxRowSize) {
        *error = QStringLiteral("记录太大：一行最多 %1 字节，这一行有 %2 字节")
                     .arg(kMaxRowSize)
                     .arg(size);
        return false;
    }
    *row = QByteArray(out, size);
    return true;
}

bool decode_row(const TableDef& def, const char* row, int length, std::vector<Value>* values,
                QString* error) {
    // Every slot starts as null, so absent or skipped columns read as null.
    values->assign(def.max_columns, Value());
    if (length < 2) {
        *error = QStringLiteral("记录过短");
        return false;
    }
    // The count comes from the row itself and can be lower than the table's, for rows written
    // before columns were added.
    const int ncols = get_u16(row);
    const int mask_len = (ncols + 7) / 8;
    if (mask_len + 2 > length) {
        *error = QStringLiteral("记录的列数与长度不符");
        return false;
    }
    const char* mask = row + length - mask_len;
    auto present = [&](int number) {
        // Columns numbered at or past the row's count are absent.
        return number < ncols && ((mask[number / 8] >> (number % 8)) & 1);
    };
    int nvar = 0;
    const bool has_var = def.variable_count() > 0;
    if (has_var) {
        if (length < mask_len + 4) {
            *error = QStringLiteral("记录缺少可变列表");
            return false;
        }
        // The variable count sits just before the mask; the offsets and the end-of-data offset lie
        // before it.
        nvar = get_u16(row + length - mask_len - 2);
        if (length < mask_len + 4 + 2 * nvar) {
            *error = QStringLiteral("记录的可变列表越界");
            return false;
        }
    }
    for (const ColumnDef& c : def.columns) {
        if (c.number >= values->size()) continue;
        Value& out = (*values)[c.number];
        if (c.type == kBool) {
            // A Bool is just its mask bit, so it reads false when absent rather than null.
            out = Value::boolean(present(c.number));
            continue;
        }
        if (!present(c.number)) continue;
        if (c.is_fixed()) {
            // The fixed value must end before the mask begins.
            if (2 + c.fixed_offset + c.length > length - mask_len) {
                *error = QStringLiteral("定长列 [%1] 越界").arg(c.name);
                return false;
            }
            // Fixed text columns go through decode_text, and the other fixed types through
            // get_fixed.
            if (c.type == kText)
                out = Value::text(decode_text(row + 2 + c.fixed_offset, c.length));
            else
                out = get_fixed(row + 2 + c.fixed_offset, c);
            continue;
        }
        // A variable column the row has no offset for reads as null.
        if (c.var_index >= nvar) continue;
        // table_end points at var 0's offset; var j lies at -2j and the end-of-data offset at
        // -2*nvar.
        const char* table_end = row + length - mask_len - 4;
        const int start = get_u16(table_end - 2 * c.var_index);
        // A column ends where the next one starts, and the last one ends at the end of the data.
        const int end = c.var_index + 1 < nvar ? get_u16(table_end - 2 * (c.var_index + 1))
                                               : get_u16(table_end - 2 * nvar);
        if (start > end || end > length) {
            *error = QStringLiteral("可变列 [%1] 越界").arg(c.name);
            return false;
        }
        // A fixed type stored in a variable column is decoded as its value when there are enough
        // bytes, and otherwise comes back as raw bytes.
        if (c.type == kText)
            out = Value::text(decode_text(row + start, end - start));
        else if (column_type_traits(c.type).fixed && c.type != kBool &&
                 end - start >= column_type_traits(c.type).storage_width)
            out = get_fixed(row + start, c); // a fixed type stored as a variable column
        else
            out = Value::bytes(QByteArray(row + start, end - start));
    }
    return true;
}

} // namespace vx::jet::write
