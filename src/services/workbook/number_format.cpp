/*
 * Classifies format codes as numbers, calendar dates or elapsed times, writes elapsed times as
 * text, names error codes and maps date serials onto DateTime. format_kind and elapsed_text scan a
 * code in the same way: they step over quoted text, escapes, '_' and '*' with the next character,
 * and [...] tags, and they stop at the first ';'. Both use elapsed_tag_unit to recognise [h], [m]
 * and [s] tags.
 */
#include "number_format.h"

#include <cmath>

namespace vx::wb {

// Ranges are inclusive; every id not listed, including negative and unknown ones, reads as Number.
FormatKind builtin_format_kind(int id) {
    if (id == 46) return FormatKind::Elapsed;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 ||
        (id >= 50 && id <= 58))
        return FormatKind::DateTime;
    return FormatKind::Number;
}

namespace {

// [h], [hh], [mm], [ss]...: a tag of one repeated letter h, m or s.
QChar elapsed_tag_unit(const QString& tag) {
    // A unit is found only when every character is that one letter, so "hh" gives 'h', while "hm",
    // "h:" and an empty tag give a null QChar.
    const QString t = tag.toLower();
    if (t.isEmpty()) return {};
    for (QChar unit : {u'h', u'm', u's'})
        if (t.count(unit) == t.size()) return unit;
    return {};
}

} // namespace

// Worked examples: "yyyy-mm-dd" has 8 date letters and no placeholders, so it is DateTime; "0.00%"
// has 3 placeholders, so it is Number; "[h]:mm:ss" counts 5 letters and sets elapsed, so it is
// Elapsed.
FormatKind format_kind(const QString& code) {
    bool elapsed = false;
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
            // Skipping the following character keeps "\d" or "*m" from counting as a date part.
            ++i;
            continue;
        case u'[': { // [Red], [$-409], [DBNum1], [>100]; [h] [mm] [ss] are elapsed times
            const qsizetype close = code.indexOf(u']', i + 1);
            if (!elapsed_tag_unit(code.mid(i + 1, close < 0 ? -1 : close - i - 1)).isNull()) {
                ++date_letters;
                elapsed = true;
            }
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
    // Ties go to the date: "d0" reads as DateTime, but "d00" reads as Number.
    if (date_letters == 0 || date_letters < digit_places) return FormatKind::Number;
    return elapsed ? FormatKind::Elapsed : FormatKind::DateTime;
}

std::optional<QString> elapsed_text(double days, const QString& code) {
    // Capping days at 1e9 keeps the tick count below about 9e16, well inside qint64, even with
    // three decimals.
    if (!std::isfinite(days) || days < 0 || days > 1e9) return std::nullopt;
    // First pass: which unit is counted whole, and how many decimals the seconds show.
    const qsizetype n = code.size();
    // A ';' inside quotes or after an escape does not end the first section.
    qsizetype section_end = 0;
    while (section_end < n && code[section_end] != u';') {
        if (code[section_end] == u'"') {
            const qsizetype close = code.indexOf(u'"', section_end + 1);
            section_end = close < 0 ? n : close;
        } else if (code[section_end] == u'\\') {
            ++section_end;
        }
        ++section_end;
    }
    // A jump to n, or an escape on the last character, can leave section_end one past n.
    section_end = std::min(section_end, n);
    int decimals = 0;
    QChar whole_unit;
    // Takes the unit of the first elapsed tag ([Red] leaves it unset) and the decimals of an s run
    // followed by ".0", capped at 3, so "ss.0000" gives 3.
    for (qsizetype i = 0; i < section_end; ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? n : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            const QChar unit = elapsed_tag_unit(code.mid(i + 1, close < 0 ? -1 : close - i - 1));
            if (whole_unit.isNull()) whole_unit = unit;
            i = close < 0 ? n : close;
        } else if (c.toLower() == u's') {
            qsizetype j = i;
            while (j + 1 < section_end && code[j + 1].toLower() == u's')
                ++j;
            if (j + 2 < section_end && code[j + 1] == u'.' && code[j + 2] == u'0') {
                j += 2;
                decimals = 1;
                while (j + 1 < section_end && code[j + 1] == u'0' && decimals < 3)
                    ++j, ++decimals;
            }
            i = j;
        }
    }
    if (whole_unit.isNull()) return std::nullopt;
    qint64 scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    // Rounding the whole tick count once lets a carry reach every unit: 59.996 seconds under
    // [mm]:ss.00 gives 6000 ticks, which is written "01:00.00".
    const qint64 ticks = qint64(std::llround(days * 86400.0 * double(scale)));
    const qint64 seconds = ticks / scale;
    const qint64 fraction = ticks % scale;
    // rightJustified pads but never truncates, so 36 under [h] keeps both digits.
    auto padded = [](qint64 v, int width) {
        return QString::number(v).rightJustified(width, u'0');
    };
    // Second pass: write the parts.
    QString out;
    for (qsizetype i = 0; i < section_end; ++i) {
        const QChar c = code[i];
        const QChar lower = c.toLower();
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            out += code.mid(i + 1, (close < 0 ? section_end : close) - i - 1);
            i = close < 0 ? n : close;
        } else if (c == u'\\') {
            if (i + 1 < section_end) out += code[i + 1];
            ++i;
        } else if (c == u'_') {
            out += u' ';
            ++i;
        } else if (c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            const QString tag = code.mid(i + 1, close < 0 ? -1 : close - i - 1);
            const QChar unit = elapsed_tag_unit(tag);
            // The tag's length sets the padding: 1 hour is "01" under [hh] and "1" under [h]. A
            // tag that is no unit writes nothing.
            const int width = int(tag.size());
            if (unit == u'h') {
                out += padded(seconds / 3600, width);
            } else if (unit == u'm') {
                out += padded(seconds / 60, width);
            } else if (unit == u's') {
                out += padded(seconds, width);
            }
            i = close < 0 ? n : close;
        } else if (lower == u'h' || lower == u'm' || lower == u's') {
            qsizetype j = i;
            while (j + 1 < section_end && code[j + 1].toLower() == lower)
                ++j;
            // A letter run pads to at most two digits. Units below the whole unit wrap: hours at
            // 24, minutes and seconds at 60.
            const int width = std::min<int>(2, int(j - i + 1));
            if (lower == u'h') {
                out += padded(whole_unit == u'h' ? seconds / 3600 : (seconds / 3600) % 24, width);
            } else if (lower == u'm') {
                const qint64 minutes = whole_unit == u'm' ? seconds / 60 : (seconds / 60) % 60;
                out += padded(minutes, width);
            } else {
                out += padded(whole_unit == u's' ? seconds : seconds % 60, width);
                // After the fraction, j steps over the point, the shown zeros and any zeros past
                // the three kept.
                if (decimals > 0 && j + 1 < section_end && code[j + 1] == u'.') {
                    out += u'.' + padded(fraction, decimals);
                    j += 1 + decimals;
                    while (j + 1 < section_end && code[j + 1] == u'0')
                        ++j; // decimals beyond milliseconds are not kept
                }
            }
            i = j;
        } else {
            out += c;
        }
    }
    return out;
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
    // A time alone gets no calendar shift, so 0.25 is 06:00 on day 0.
    if (serial < 1) return vx::serial_to_datetime(serial); // a time of day alone
    if (date1904) return vx::serial_to_datetime(serial + 1462);
    if (serial >= 61) return vx::serial_to_datetime(serial);
    // 1900-01-01 is serial 1 and Excel counts 1900 as a leap year, so before March its
    // serials are one above the real day count from 1899-12-30.
    if (serial >= 60) serial -= 1; // 1900-02-29 does not exist
    // Worked examples: serial 1 becomes 2, which is 1900-01-01; serials 59 and 60 both become 60,
    // which is 1900-02-28, and any time of day is kept.
    return vx::serial_to_datetime(serial + 1);
}

} // namespace vx::wb
