/*
 * Handles blanks, full-width folding, number parsing and GB18030 conversion for text typed by the
 * user. leading_number and parse_whole_number both fold full-width forms first. Both share
 * scan_number, which builds an ASCII string for strtod. They differ only in whether text may
 * follow the number.
 */
#include "text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace vx {

bool is_blank(QChar c) {
    return c.unicode() == 0x0020 || c.unicode() == 0x3000;
}

QString trim_blanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString remove_blanks(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!is_blank(c)) out.append(c);
    return out;
}

QString fold_full_width(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Full-width "１" (U+FF11) maps to '1', because the whole FF01..FF5E block is shifted down
        // to 0x21.
        if (u == 0x3000)
            c = QChar(u' ');
        else if (u >= 0xFF01 && u <= 0xFF5E) // the full-width forms of ASCII ! .. ~
            c = QChar(static_cast<char16_t>(u - 0xFF01 + 0x21));
    }
    return out;
}

namespace {

// Scans the leading number of an already folded text; returns the ASCII digits consumed
// (empty when there is no number) and where the scan stopped.
std::string scan_number(const QString& s, qsizetype& pos) {
    std::string num;
    qsizetype i = pos;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    // A sign on its own, as in "-x", finds no digits and yields an empty result.
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        num += static_cast<char>(s[i++].unicode());
    bool digits = false, point = false;
    while (i < s.size()) {
        const char16_t c = s[i].unicode();
        if (c >= '0' && c <= '9') {
            num += static_cast<char>(c);
            digits = true;
        } else if (c == '.' && !point) {
            num += '.';
            point = true;
        } else {
            break;
        }
        ++i;
    }
    // pos still moves past the blanks and the sign, though both callers then ignore it.
    if (!digits) {
        pos = i;
        return {};
    }
    // An exponent counts only when digits follow it.
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            exp += static_cast<char>(s[j++].unicode());
        bool expDigits = false;
        while (j < s.size() && s[j].unicode() >= '0' && s[j].unicode() <= '9') {
            exp += static_cast<char>(s[j++].unicode());
            expDigits = true;
        }
        // For "1e+" the exponent is dropped and the scan stops at 'e'. leading_number then reads
        // 1, and parse_whole_number rejects the text.
        if (expDigits) {
            num += exp;
            i = j;
        }
    }
    pos = i;
    return num;
}

} // namespace

double leading_number(const QString& s) {
    const QString folded = fold_full_width(s);
    qsizetype pos = 0;
    const std::string num = scan_number(folded, pos);
    if (num.empty()) return 0.0;
    const double v = std::strtod(num.c_str(), nullptr);
    // An overflowing value such as "1e999" reads as 0 rather than as infinity.
    return std::isfinite(v) ? v : 0.0;
}

long long leading_integer(const QString& s) {
    const double v = std::trunc(leading_number(s));
    // The bounds lie just inside the long long range, so the cast below stays defined. NaN cannot
    // reach this point because leading_number never returns it.
    if (v >= 9.2e18) return std::numeric_limits<long long>::max();
    if (v <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

bool parse_whole_number(const QString& s, double* out) {
    const QString folded = fold_full_width(trim_blanks(s));
    qsizetype pos = 0;
    const std::string num = scan_number(folded, pos);
    // Trailing text, as in "12abc", leaves pos short of the end, so the parse fails.
    if (num.empty() || pos != folded.size()) return false;
    const double v = std::strtod(num.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    if (out) *out = v;
    return true;
}

QByteArray gb18030_encode(const QString& s) {
    QStringEncoder enc("GB18030");
    // When Qt has no GB18030 codec, the text goes out as UTF-8, and gb18030_length then counts
    // UTF-8 bytes.
    return enc.isValid() ? QByteArray(enc(s)) : s.toUtf8();
}

QString gb18030_decode(const QByteArray& b) {
    QStringDecoder dec("GB18030");
    return dec.isValid() ? QString(dec(b)) : QString::fromUtf8(b);
}

qsizetype gb18030_length(const QString& s) {
    return gb18030_encode(s).size();
}

} // namespace vx
