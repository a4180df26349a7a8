#pragma once
// Exact text forms of the Jet number types that have no counterpart in vx::Value.

#include "services/jet/byte_view.h"

#include <QString>

#include <cstdint>

namespace vx::jet {

// Currency: a signed 64-bit count of ten-thousandths. "3.5", "-12", "1234.5678".
QString currency_text(std::int64_t ten_thousandths);
// Decimal (17 bytes): a sign byte (0x80 = negative), then a 128-bit magnitude stored as
// four little-endian double words, the most significant first. `scale` digits follow the
// decimal point. Trailing fractional zeros are dropped.
QString decimal_text(ByteView bytes, int scale);
// A magnitude with `scale` digits after the point, trailing fractional zeros dropped.
QString scaled_decimal_text(unsigned __int128 magnitude, int scale, bool negative);
// GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, the first three groups little-endian.
QString guid_text(ByteView bytes);

} // namespace vx::jet
