/*
 * Turns cell values into the UTF-8 text of a CSV dump, appending to a caller-owned std::string
 * rather than building a string per cell. append_exact_text picks the form by the value's kind:
 * text goes through append_csv_field, which quotes when needed and encodes through append_utf8;
 * date-times go through append_datetime; numbers go through append_number_text, which compares
 * fixed and scientific lengths. The helpers share no state, and callers may call them in any order
 * on the same buffer.
 */
#include "services/workbook/tools/dump_text.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstring>

namespace vx::wb {

namespace {

// `v` in decimal, zero-padded to `width` characters as printf's %0*d pads it.
void append_padded(std::string* out, int v, int width) {
    // Negating in unsigned arithmetic also gives the magnitude of the most negative int, which
    // plain int negation would overflow.
    unsigned long long u = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
    // The sign counts toward the width, as with %0*d: -5 at width 4 gives "-005".
    if (v < 0) {
        out->push_back('-');
        --width;
    }
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are written back in reverse below; the do-while makes 0
    // give "0".
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (width > n) out->append(size_t(width - n), '0');
    while (n > 0)
        out->push_back(digits[--n]);
}

// Two digits of `v` (0..99) at `at`.
void put_two(char* at, int v) {
    at[0] = char('0' + v / 10);
    at[1] = char('0' + v % 10);
}

void append_datetime(std::string* out, const vx::DateTime& d) {
    const auto two = [](int v) { return v >= 0 && v < 100; };
    // The fast path takes only fields that fit its fixed slots (a four-digit year, two digits for
    // the rest) and no milliseconds; any other value goes through append_padded.
    if (d.year >= 0 && d.year <= 9999 && two(d.month) && two(d.day) && two(d.hour) &&
        two(d.minute) && two(d.second) && d.msec == 0) {
        // Every date a sheet holds: one fixed pattern.
        char text[] = "0000-00-00 00:00:00";
        // The year is written as two pairs: year/100 fills the century digits and year%100 the
        // rest.
        put_two(text, d.year / 100);
        put_two(text + 2, d.year % 100);
        put_two(text + 5, d.month);
        put_two(text + 8, d.day);
        put_two(text + 11, d.hour);
        put_two(text + 14, d.minute);
        put_two(text + 17, d.second);
        out->append(text, sizeof text - 1);
        return;
    }
    // Slow path: a negative or five-digit year, an out-of-range field or nonzero milliseconds,
    // each written at full length with at least the pad width.
    append_padded(out, d.year, 4);
    out->push_back('-');
    append_padded(out, d.month, 2);
    out->push_back('-');
    append_padded(out, d.day, 2);
    out->push_back(' ');
    append_padded(out, d.hour, 2);
    out->push_back(':');
    append_padded(out, d.minute, 2);
    out->push_back(':');
    append_padded(out, d.second, 2);
    if (d.msec) {
        out->push_back('.');
        append_padded(out, d.msec, 3);
    }
}

bool needs_quotes(QStringView s) {
    for (QChar c : s)
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') return true;
    return false;
}

} // namespace

void append_number_text(std::string* out, double v) {
    if (v == 0) { // -0 too
        out->push_back('0');
        return;
    }
    // NaN and the infinities are left to QString::number, so their text matches it exactly.
    if (!std::isfinite(v)) {
        out->append(QString::number(v, 'g', QLocale::FloatingPointShortest).toStdString());
        return;
    }
    // Below 1e15 a whole double converts to qint64 exactly, so to_chars prints its exact digits.
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
        // A whole number is its own shortest digits; only trailing zeros can make the
        // scientific form shorter ("1e+05" for 100000).
        char whole[24];
        const char* const end = std::to_chars(whole, whole + sizeof whole, qint64(v)).ptr;
        // len counts the digits alone; the minus sign is left out, as it is in the scientific
        // length.
        const int len = int(end - whole) - (v < 0 ? 1 : 0);
        int zeros = 0;
        // At least one digit is kept, so n, the significant digits, is never zero.
        while (zeros < len - 1 && end[-1 - zeros] == '0')
            ++zeros;
        const int n = len - zeros;
        // The right side is the scientific length: n digits, a point when n > 1, and four for
        // "e+XX". For 100000, len 6 and n 1 give 6 > 5, so it goes to scientific "1e+05"; 10000
        // gives 5 <= 5 and stays fixed.
        if (len <= n + (n > 1 ? 1 : 0) + 4) {
            out->append(whole, size_t(end - whole));
            return;
        }
    }
    // The shortest digits that read back as v, in scientific notation: [-]d[.ddd]e±XX.
    char sci[32];
    // Scientific form without a precision gives the shortest digits that read back as v.
    const char* const end =
        std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const e = static_cast<const char*>(std::memchr(p, 'e', size_t(end - p)));
    char digits[24];
    int n = 0;
    for (const char* q = p; q < e; ++q)
        if (*q != '.') digits[n++] = *q;
    int exponent = 0;
    // The plus sign is skipped because from_chars does not take a leading '+'; a minus is parsed.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    const int point = exponent + 1; // digits before the decimal point
    // For 1.23e-05: digits "123", n 3, exponent -5, point -4, so fixed_len is 2 + 4 + 3 = 9 for
    // "0.0000123" against sci_len 8, and scientific wins. For 0.1 ("1e-01"): point 0 gives
    // fixed_len 3 against 5, so "0.1".
    const int fixed_len = point <= 0 ? 2 - point + n : point < n ? n + 1 : point;
    const int sci_len = int(end - p);
    // Strictly greater: on a tie the fixed form is written.
    if (fixed_len > sci_len) {
        out->append(sci, size_t(end - sci));
        return;
    }
    if (negative) out->push_back('-');
    if (point <= 0) {
        out->append("0.");
        out->append(size_t(-point), '0');
        out->append(digits, size_t(n));
    } else if (point < n) {
        out->append(digits, size_t(point));
        out->push_back('.');
        out->append(digits + point, size_t(n - point));
    } else {
        out->append(digits, size_t(n));
        out->append(size_t(point - n), '0');
    }
}

void append_exact_text(std::string* out, const vx::Value& v) {
    switch (v.kind()) {
    case vx::Value::Kind::Null:
        return;
    case vx::Value::Kind::Text:
        append_csv_field(out, v.as_text());
        return;
    case vx::Value::Kind::Bool:
        out->append(v.as_bool() ? "TRUE" : "FALSE");
        return;
    case vx::Value::Kind::DateTime:
        append_datetime(out, v.as_datetime());
        return;
    // Every kind not named above is printed as the number to_double gives.
    default:
        append_number_text(out, v.to_double());
        return;
    }
}

void append_csv_field(std::string* out, QStringView s) {
    if (!needs_quotes(s)) {
        append_utf8(out, s);
        return;
    }
    out->push_back('"');
    qsizetype from = 0;
    // Each quote is copied with the run before it and then written once more, which doubles it.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'"') continue;
        append_utf8(out, s.sliced(from, i + 1 - from));
        out->push_back('"');
        from = i + 1;
    }
    append_utf8(out, s.sliced(from));
    out->push_back('"');
}

void append_utf8(std::string* out, QStringView s) {
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    // Bytes are written straight into the string, first grown to three bytes per UTF-16 unit, an
    // upper bound for every case below.
    const size_t at = out->size();
    out->resize(at + size_t(n) * 3); // a surrogate pair takes 4 bytes for 2 units
    char* w = out->data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = p[i];
        if (c < 0x80) {
            *w++ = char(c);
        } else if (c < 0x800) {
            *w++ = char(0xC0 | c >> 6);
            *w++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c > 0xDFFF) {
            *w++ = char(0xE0 | c >> 12);
            *w++ = char(0x80 | (c >> 6 & 0x3F));
            *w++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // A high surrogate followed by a low one combine into one code point above 0xFFFF,
            // taking both units.
            const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
            *w++ = char(0xF0 | u >> 18);
            *w++ = char(0x80 | (u >> 12 & 0x3F));
            *w++ = char(0x80 | (u >> 6 & 0x3F));
            *w++ = char(0x80 | (u & 0x3F));
        } else {
            *w++ = '?'; // half of a surrogate pair
        }
    }
    // Trims the string to the bytes actually written.
    out->resize(size_t(w - out->data()));
}

} // namespace vx::wb
