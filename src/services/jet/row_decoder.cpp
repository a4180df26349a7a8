#include "services/jet/row_decoder.h"

#include "services/jet/field_values.h"
#include "services/jet/long_value.h"

#include <cmath>

namespace vx::jet {

RowDecoder::RowDecoder(const PageFile& file, const TableDef& def, int code_page)
    : file_(file), def_(def), code_page_(code_page) {}

int RowDecoder::fixed_width(const ColumnDef& c) {
    const int width = type_storage_width(c.type);
    return width >= 0 ? width : c.length; // fixed-length text or binary
}

void RowDecoder::crack(ByteView row, std::vector<RawField>& out) const {
    const bool jet3 = file_.layout().jet3();
    const std::size_t n = row.size();
    const std::size_t count_size = jet3 ? 1 : 2;
    const std::size_t columns = jet3 ? row.u8(0) : row.u16(0);
    const std::size_t mask_len = (columns + 7) / 8;
    if (mask_len + count_size > n)
        throw FormatError(QStringLiteral("a row is shorter than its null mask"));
    const std::size_t mask_at = n - mask_len;
    const std::uint8_t* mask = row.data() + mask_at;

    // Variable-column offsets: entry k starts variable index k, entry n_var ends the data.
    std::size_t n_var = 0;
    std::vector<std::size_t>& var_offsets = offsets_;
    std::size_t fixed_end = mask_at;
    bool has_var = false;
    for (const ColumnDef& c : def_.columns)
        has_var = has_var || !c.is_fixed();
    if (has_var) {
        if (!jet3) {
            if (mask_at < 2 + count_size)
                throw FormatError(QStringLiteral("a row has no room for its offsets"));
            n_var = row.u16(mask_at - 2);
            if (4 + 2 * n_var + count_size > mask_at)
                throw FormatError(QStringLiteral("a row claims more variable columns than fit"));
            var_offsets.resize(n_var + 1);
            for (std::size_t k = 0; k <= n_var; ++k)
                var_offsets[k] = row.u16(mask_at - 4 - 2 * k);
            fixed_end = mask_at - 4 - 2 * n_var;
        } else {
            if (mask_at < 1 + count_size)
                throw FormatError(QStringLiteral("a row has no room for its offsets"));
            n_var = row.u8(mask_at - 1);
            std::size_t jumps = (n - 1) / 256;
            if (n_var + jumps + 2 + count_size > mask_at)
                throw FormatError(QStringLiteral("a row claims more variable columns than fit"));
            const std::size_t table = mask_at - 2 - jumps; // offset of variable index 0
            // The last jump entry is unused when the offsets end before its boundary.
            if ((table - n_var) / 256 < jumps) --jumps;
            std::size_t used = 0;
            var_offsets.resize(n_var + 1);
            for (std::size_t k = 0; k <= n_var; ++k) {
                while (used < jumps && k == row.u8(mask_at - 1 - 1 - used))
                    ++used;
                var_offsets[k] = row.u8(table - k) + 256 * used;
            }
            fixed_end = table - n_var;
        }
    }

    out.resize(def_.columns.size());
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        RawField& f = out[i];
        f = RawField{};
        if (c.number >= columns) continue; // column added after this row was written
        const bool bit = mask[c.number / 8] & (1u << (c.number % 8));
        if (c.type == kBool) {
            f.is_null = false;
            f.flag = bit;
            continue;
        }
        if (!bit) continue;
        if (c.is_fixed()) {
            const std::size_t start = count_size + c.fixed_offset;
            const std::size_t width = static_cast<std::size_t>(fixed_width(c));
            if (start + width > mask_at)
                throw FormatError(QStringLiteral("column %1 lies outside its row").arg(c.name));
            f.bytes = row.sub(start, width, "a fixed column");
        } else {
            if (c.var_index >= n_var) continue;
            const std::size_t start = var_offsets[c.var_index];
            const std::size_t end = var_offsets[c.var_index + 1];
            if (start > end || end > fixed_end || start < count_size)
                throw FormatError(QStringLiteral("column %1 lies outside its row").arg(c.name));
            f.bytes = row.sub(start, end - start, "a variable column");
        }
        f.is_null = false;
    }
}

QString RowDecoder::text(ByteView b) const {
    return file_.layout().jet3() ? code_page_.decode(b) : decode_jet4_text(b);
}

vx::Value RowDecoder::value(const ColumnDef& c, const RawField& f) const {
    if (f.is_null) return vx::Value::null();
    const ByteView& b = f.bytes;
    switch (c.type) {
    case kBool:
        return vx::Value::boolean(f.flag);
    case kByte:
        return vx::Value::uint8(b.u8(0));
    case kInt:
        return vx::Value::int16(static_cast<std::int16_t>(b.u16(0)));
    case kLong:
        return vx::Value::int32(static_cast<std::int32_t>(b.u32(0)));
    case kMoney:
        return vx::Value::text(currency_text(static_cast<std::int64_t>(b.u64(0))));
    case kFloat:
        return vx::Value::single(b.f32(0));
    case kDouble:
        return vx::Value::real(b.f64(0));
    case kDateTime: {
        const double serial = b.f64(0);
        // Jet's dates run from the year 100 to 9999; anything else is not a date.
        if (!std::isfinite(serial) || serial < -657435.0 || serial >= 2958466.0)
            return vx::Value::null();
        return vx::Value::datetime(vx::serial_to_datetime(serial));
    }
    case kText:
        return vx::Value::text(text(b));
    case kMemo:
        return vx::Value::text(text(ByteView(read_long_value(file_, b))));
    case kOle:
        return vx::Value::bytes(read_long_value(file_, b));
    case kGuid:
        return vx::Value::text(guid_text(b));
    case kNumeric:
        return vx::Value::text(decimal_text(b, c.scale()));
    default:
        return vx::Value::bytes(b.bytes());
    }
}

void RowDecoder::decode(ByteView row, std::vector<vx::Value>& out) const {
    crack(row, scratch_);
    out.resize(def_.columns.size());
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
        out[i] = value(def_.columns[i], scratch_[i]);
}

} // namespace vx::jet
