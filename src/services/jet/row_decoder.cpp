#include "services/jet/row_decoder.h"

#include "services/jet/field_values.h"
#include "services/jet/long_value.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace vx::jet {

namespace {

// "DDDDDDDDDDDDDDDDDDD:SSSSSSSSSSSSNNNNNNN..." as a date-time: days since 0001-01-01,
// seconds of the day and 100-nanosecond units, all ASCII digits.
vx::Value extended_datetime(ByteView b) {
    b.require(0, 39, "an extended date/time");
    auto number = [&](std::size_t at, std::size_t n, bool* ok) {
        qint64 v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            const std::uint8_t d = b.u8(i);
            if (d < '0' || d > '9' || v > (qint64(1) << 56)) *ok = false;
            v = v * 10 + (d - '0');
        }
        return v;
    };
    bool ok = b.u8(19) == ':';
    const qint64 days = number(0, 19, &ok);
    const qint64 seconds = number(20, 12, &ok);
    const qint64 ticks = number(32, 7, &ok);
    if (!ok || seconds >= 86400) return vx::Value::null();
    const QDate date = QDate(1, 1, 1).addDays(days);
    if (!date.isValid() || date.year() > 9999) return vx::Value::null();
    return vx::Value::datetime({date.year(), date.month(), date.day(), int(seconds / 3600),
                                int(seconds / 60 % 60), int(seconds % 60), int(ticks / 10000)});
}

// A calculated Decimal: u16 length, u8 scale, u8 sign, then the magnitude in 4- and
// 8-byte little-endian pieces, the most significant piece first.
QString calculated_decimal_text(ByteView b) {
    b.require(0, 4, "a calculated decimal");
    const int scale = b.u8(2);
    const bool negative = b.u8(3) != 0;
    std::size_t n = std::min<std::size_t>((b.size() - 4) / 4 * 4, 16);
    unsigned __int128 magnitude = 0;
    std::size_t at = 4;
    if (n % 8 != 0) {
        magnitude = b.u32(at);
        at += 4;
        n -= 4;
    }
    for (; n >= 8; n -= 8, at += 8)
        magnitude = (magnitude << 64) | b.u64(at);
    return scaled_decimal_text(magnitude, scale, negative);
}

} // namespace

RowDecoder::RowDecoder(const PageFile& file, const TableDef& def, int code_page)
    : file_(file), def_(def), code_page_(code_page) {}

int RowDecoder::fixed_width(const ColumnDef& c) {
    if (c.is_calculated()) return c.length; // the value and its wrapper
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
        // A calculated Yes/No keeps its value in the row, not in the mask.
        if (c.type == kBool && !c.is_calculated()) {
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
    if (c.is_calculated()) return calculated_value(c, f.bytes);
    const ByteView& b = f.bytes;
    switch (c.type) {
    case kBool:
        return vx::Value::boolean(f.flag);
    case kBigInt:
        return vx::Value::int64(static_cast<std::int64_t>(b.u64(0)));
    case kComplex:
        return vx::Value::int32(static_cast<std::int32_t>(b.u32(0)));
    case kExtendedDateTime:
        return extended_datetime(b);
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

vx::Value RowDecoder::calculated_value(const ColumnDef& c, ByteView wrapped) const {
    // A memo result (also declared as text without a length) is a long value whose bytes
    // are wrapped; the others are wrapped in the row.
    QByteArray long_bytes;
    const bool long_text = c.type == kMemo || (c.type == kText && c.length == 0);
    if (long_text) {
        long_bytes = read_long_value(file_, wrapped);
        wrapped = ByteView(long_bytes);
    }
    constexpr std::size_t kLengthAt = 16, kValueAt = 20;
    if (wrapped.size() < kValueAt) return vx::Value::null();
    const std::size_t length =
        std::min<std::size_t>(wrapped.u32(kLengthAt), wrapped.size() - kValueAt);
    const ByteView b = wrapped.sub(kValueAt, length, "a calculated value");
    if (length == 0) return vx::Value::null();
    switch (c.type) {
    case kBool:
        return vx::Value::boolean(b.u8(0) != 0);
    case kText:
    case kMemo:
        return vx::Value::text(text(b));
    case kNumeric:
        return vx::Value::text(calculated_decimal_text(b));
    case kInt:
        // A Yes/No result is one byte under a column declared Integer.
        if (b.size() == 1) return vx::Value::boolean(b.u8(0) != 0);
        break;
    default:
        break;
    }
    {
        const int width = type_storage_width(c.type);
        if (width <= 0 || b.size() < std::size_t(width)) return vx::Value::null();
        ColumnDef plain = c;
        plain.ext_flags = static_cast<std::uint8_t>(c.ext_flags & ~kExtCalculated);
        RawField inner;
        inner.is_null = false;
        inner.bytes = b;
        return value(plain, inner);
    }
}

void RowDecoder::decode(ByteView row, std::vector<vx::Value>& out) const {
    crack(row, scratch_);
    out.resize(def_.columns.size());
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
        out[i] = value(def_.columns[i], scratch_[i]);
}

} // namespace vx::jet
