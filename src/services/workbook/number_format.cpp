#include "number_format.h"

#include <cmath>

namespace vx::wb {

bool is_builtin_date_format(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool is_date_format(const QString& code) {
    int date_letters = 0;
    int digit_places = 0;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code[i];
        const char16_t u = c.unicode();
        if (u == u';') break; // later sections are for negatives, zero and text
        switch (u) {
        case u'"': { // literal text
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? n : close;
            continue;
        }
        case u'\\': // one escaped character
        case u'_':  // padding the width of the next character
        case u'*':  // fill with the next character
            ++i;
            continue;
        case u'[': { // [Red], [$-409], [DBNum1], [>100]; [h] [mm] [ss] are elapsed times
            const qsizetype close = code.indexOf(u']', i + 1);
            const QString tag = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (!tag.isEmpty() && (tag.count(u'h') == tag.size() || tag.count(u'm') == tag.size() ||
                                   tag.count(u's') == tag.size()))
                ++date_letters;
            i = close < 0 ? n : close;
            continue;
        }
        default:
            break;
        }
        // AM/PM and A/P markers only go with times, and their M and P are no date parts.
        if ((u == u'A' || u == u'a') &&
            (code.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0)) {
            i += 4;
            ++date_letters;
            continue;
        }
        if ((u == u'A' || u == u'a') &&
            (code.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0)) {
            i += 2;
            ++date_letters;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'y':
        case u'm':
        case u'd':
        case u'h':
        case u's':
            ++date_letters;
            break;
        case u'0':
        case u'#':
        case u'?':
            ++digit_places;
            break;
        default:
            break;
        }
    }
    return date_letters > 0 && date_letters >= digit_places;
}

QString error_text(int code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    case 0x2B:
        return QStringLiteral("#GETTING_DATA");
    default:
        return QStringLiteral("#N/A");
    }
}

std::optional<vx::DateTime> excel_serial_to_datetime(double serial, bool date1904) {
    // 9999-12-31 is the last day either system can show.
    const double last = date1904 ? 2957003.0 : 2958466.0;
    if (!std::isfinite(serial) || serial < 0 || serial >= last) return std::nullopt;
    if (serial < 1) return vx::serial_to_datetime(serial); // a time of day alone
    if (date1904) return vx::serial_to_datetime(serial + 1462);
    if (serial >= 61) return vx::serial_to_datetime(serial);
    // 1900-01-01 is serial 1 and Excel counts 1900 as a leap year, so before March its
    // serials are one above the real day count from 1899-12-30.
    if (serial >= 60) serial -= 1; // 1900-02-29 does not exist
    return vx::serial_to_datetime(serial + 1);
}

} // namespace vx::wb
