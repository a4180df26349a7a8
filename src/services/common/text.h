#pragma once
// Text rules shared by every part of the program: blanks, numbers typed by the user,
// and lengths counted in GB18030 bytes.

#include <QByteArray>
#include <QString>

namespace vx {

// A blank is the ASCII space U+0020 or the ideographic space U+3000.
bool is_blank(QChar c);
QString trim_blanks(const QString& s);   // leading and trailing blanks removed
QString remove_blanks(const QString& s); // every blank removed

// Full-width digits, signs, points, letters of an exponent and the ideographic space
// become their ASCII forms; everything else stays.
QString fold_full_width(const QString& s);

// The leading number of a text: leading blanks skipped, an optional sign, digits with at
// most one decimal point, an optional exponent. A text that does not begin with a number
// reads as 0.
double leading_number(const QString& s);
// The same, truncated toward zero, for places that need a whole number. Out-of-range
// values saturate.
long long leading_integer(const QString& s);
// True when the whole text (blanks trimmed) is one number; `out` receives it.
bool parse_whole_number(const QString& s, double* out);

// Length of the text in GB18030 bytes (the superset of GBK).
qsizetype gb18030_length(const QString& s);
QByteArray gb18030_encode(const QString& s);
QString gb18030_decode(const QByteArray& b);

} // namespace vx
