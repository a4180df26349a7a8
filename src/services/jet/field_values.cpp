/*
 * Turns Jet Currency, Decimal and GUID field bytes into exact text. currency_text and decimal_text
 * each build an unsigned 128-bit magnitude and a sign, and pass them with a scale to one shared
 * digit writer. That writer places the decimal point and trims trailing fractional zeros.
 * guid_text formats the 16 bytes directly as grouped hex.
 */
#include "services/jet/field_values.h"

namespace vx::jet {

namespace {

// Digits of an unsigned magnitude with `scale` of them after the point, trimmed.
QString scaled_text(unsigned __int128 magnitude, int scale, bool negative) {
    // Digits are stored least significant first. 64 slots cover the 39 digits a 128-bit value can
    // have, and padding never goes past scale + 1 = 39 because the public callers cap scale at 38.
    // Example: 35000 at scale 4 is stored as 0,0,0,5,3 and prints as 3.5.
    char digits[64];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0 && n < 60);
    // Padding to scale + 1 digits leaves one zero before the point, so a magnitude of 5 at scale 4
    // becomes 0.0005.
    while (n <= scale)
        digits[n++] = '0'; // at least one digit before the point
    int low = 0;
    while (low < scale && digits[low] == '0')
        ++low; // trailing fractional zeros
    QString out;
    out.reserve(n + 2);
    bool nonzero = false;
    // Writing goes from the most significant slot down, and the point goes in just before slot
    // scale - 1. When every fractional digit was trimmed (low == scale), no point is written, so
    // 120000 at scale 4 gives 12.
    for (int i = n - 1; i >= low; --i) {
        if (i == scale - 1) out.append(QLatin1Char('.'));
        out.append(QLatin1Char(digits[i]));
        nonzero = nonzero || digits[i] != '0';
    }
    // The sign is added only when some digit printed is nonzero, so a negative zero prints as 0.
    if (negative && nonzero) out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace

QString scaled_decimal_text(unsigned __int128 magnitude, int scale, bool negative) {
    // A scale out of range falls back to 0, which also keeps scaled_text within its 64-digit
    // buffer.
    if (scale < 0 || scale > 38) scale = 0;
    return scaled_text(magnitude, scale, negative);
}

QString currency_text(std::int64_t v) {
    const bool negative = v < 0;
    const unsigned __int128 magnitude =
        negative ? static_cast<unsigned __int128>(-(static_cast<__int128>(v)))
                 : static_cast<unsigned __int128>(v);
    return scaled_text(magnitude, 4, negative);
}

QString decimal_text(ByteView bytes, int scale) {
    unsigned __int128 magnitude = 0;
    for (int word = 0; word < 4; ++word)
        magnitude = (magnitude << 32) | bytes.u32(1 + 4 * word);
    // Jet's decimals carry at most 28 digits; a larger scale can only come from damage.
    if (scale < 0 || scale > 38) scale = 0;
    return scaled_text(magnitude, scale, (bytes.u8(0) & 0x80) != 0);
}

// The first three groups are read as little-endian integers and the last eight bytes print in
// stored order. The whole string is then upper-cased.
QString guid_text(ByteView b) {
    b.require(0, 16, "a GUID");
    return QStringLiteral("{%1-%2-%3-%4%5-%6%7%8%9%10%11}")
        .arg(b.u32(0), 8, 16, QLatin1Char('0'))
        .arg(b.u16(4), 4, 16, QLatin1Char('0'))
        .arg(b.u16(6), 4, 16, QLatin1Char('0'))
        .arg(b.u8(8), 2, 16, QLatin1Char('0'))
        .arg(b.u8(9), 2, 16, QLatin1Char('0'))
        .arg(b.u8(10), 2, 16, QLatin1Char('0'))
        .arg(b.u8(11), 2, 16, QLatin1Char('0'))
        .arg(b.u8(12), 2, 16, QLatin1Char('0'))
        .arg(b.u8(13), 2, 16, QLatin1Char('0'))
        .arg(b.u8(14), 2, 16, QLatin1Char('0'))
        .arg(b.u8(15), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace vx::jet
