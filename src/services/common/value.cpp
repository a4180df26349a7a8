/*
 * Converts between calendar date-times and the Access/Excel serial day numbers, and widens or
 * renders Value contents for the grid. Both conversions go through day counts from 1970-01-01.
 * These counts are shifted by kEpochOffset so that serial 0 is 1899-12-30.
 */
#include "value.h"

#include "text.h"

#include <cmath>
#include <cstdio>

namespace vx {

namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar (H. Hinnant's algorithm).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months are counted from March so that the leap day falls at the end of the counted year.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Computed once at start-up; subtracting it turns a day count from 1970 into a serial day.
const long long kEpochOffset = days_from_civil(1899, 12, 30);

QString format_real(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return QString::fromLatin1(buf);
}

} // namespace

DateTime serial_to_datetime(double serial) {
    // A default DateTime, 1899-12-30 00:00, comes back for serials that are not finite or are out
    // of range.
    DateTime dt;
    // Beyond these bounds no calendar date is meant (Access stops at year 9999); the
    // check also keeps the integer conversions below defined.
    if (!std::isfinite(serial) || std::fabs(serial) > 1.0e7) return dt;
    // Access stores times before 1899-12-30 as "negative day, positive time".
    double whole = std::trunc(serial);
    // The fraction is taken as positive, so -1.25 splits into day -1 and 0.25 of a day, which is
    // 06:00.
    double frac = std::fabs(serial - whole);
    long long msecs = std::llround(frac * 86400000.0);
    // Rounding to milliseconds can reach a full day. For example, 0.9999999999 rounds to 86400000
    // ms and becomes day 1 at 00:00.
    if (msecs >= 86400000LL) {
        msecs -= 86400000LL;
        whole += serial < 0 ? -1 : 1;
    }
    civil_from_days(static_cast<long long>(whole) + kEpochOffset, dt.year, dt.month, dt.day);
    dt.hour = static_cast<int>(msecs / 3600000);
    dt.minute = static_cast<int>(msecs / 60000 % 60);
    dt.second = static_cast<int>(msecs / 1000 % 60);
    dt.msec = static_cast<int>(msecs % 1000);
    return dt;
}

double datetime_to_serial(const DateTime& dt) {
    const long long days =
        days_from_civil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day)) -
        kEpochOffset;
    // The time of day as a fraction of the day: 18:00 is 64800000 of 86400000 ms, which is 0.75.
    const double frac =
        (dt.hour * 3600000.0 + dt.minute * 60000.0 + dt.second * 1000.0 + dt.msec) / 86400000.0;
    // This mirrors the negative convention: 1899-12-29 06:00 gives days -1 and frac 0.25, hence
    // -1.25.
    return days < 0 ? static_cast<double>(days) - frac : static_cast<double>(days) + frac;
}

bool Value::is_number() const {
    switch (kind()) {
    case Kind::UInt8:
    case Kind::Int16:
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Single:
    case Kind::Double:
        return true;
    default:
        return false;
    }
}

double Value::to_double() const {
    switch (kind()) {
    case Kind::UInt8:
        return as_uint8();
    case Kind::Int16:
        return as_int16();
    case Kind::Int32:
        return as_int32();
    case Kind::Int64:
        return static_cast<double>(as_int64());
    case Kind::Single:
        return as_single();
    case Kind::Double:
        return as_double();
    default:
        // Bool, DateTime, Text, Bytes and Null all widen to 0.
        return 0.0;
    }
}

QString value_to_text(const Value& v) {
    using K = Value::Kind;
    switch (v.kind()) {
    case K::Null:
        return {};
    case K::UInt8:
        return QString::number(v.as_uint8());
    case K::Int16:
        return QString::number(v.as_int16());
    case K::Int32:
        return QString::number(v.as_int32());
    case K::Int64:
        return QString::number(v.as_int64());
    case K::Single:
        return format_real("%.6g", static_cast<double>(v.as_single()));
    case K::Double:
        // Thirteen significant digits, so 0.1+0.2 prints as 0.3.
        return format_real("%.13g", v.as_double());
    case K::Bool:
        return v.as_bool() ? QStringLiteral("真") : QStringLiteral("假");
    case K::DateTime: {
        const DateTime& d = v.as_datetime();
        QString s = QStringLiteral("%1年%2月%3日").arg(d.year).arg(d.month).arg(d.day);
        // The time is shown down to its smallest non-zero part. 08:00:05 gives 8时0分5秒, 08:30 gives
        // 8时30分, and midnight adds nothing.
        if (d.second != 0)
            s += QStringLiteral("%1时%2分%3秒").arg(d.hour).arg(d.minute).arg(d.second);
        else if (d.minute != 0)
            s += QStringLiteral("%1时%2分").arg(d.hour).arg(d.minute);
        else if (d.hour != 0)
            s += QStringLiteral("%1时").arg(d.hour);
        return s;
    }
    case K::Text:
        return v.as_text();
    case K::Bytes: {
        const QByteArray& b = v.as_bytes();
        // Bytes after the first zero byte are dropped; if there is no zero byte, the whole array
        // is decoded.
        const qsizetype end = b.indexOf('\0');
        // Bytes are read as the Chinese 8-bit text the users' files hold.
        return gb18030_decode(end < 0 ? b : b.left(end));
    }
    }
    return {};
}

const char* kind_name(Value::Kind k) {
    static const char* const names[] = {"Null",   "UInt8", "Int16",    "Int32", "Int64", "Single",
                                        "Double", "Bool",  "DateTime", "Text",  "Bytes"};
    // The array is indexed by the enum's value, so the names follow the order of Value::Kind.
    return names[static_cast<int>(k)];
}

} // namespace vx
