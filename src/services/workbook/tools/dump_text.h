#pragma once
// The text `vxbook dump` writes for each cell, appended as UTF-8 to one byte buffer. A
// dump of a large sheet is mostly this formatting, so no string is made per cell and
// the buffer goes out in large blocks.

#include "services/common/value.h"

#include <QStringView>

#include <string>

namespace vx::wb {

// The cell's exact value: text as it is, TRUE/FALSE, date-times as yyyy-mm-dd hh:mm:ss
// with .zzz when there are milliseconds, every other kind as a number (see
// append_number_text); nothing for an empty cell.
void append_exact_text(std::string* out, const vx::Value& v);

// The shortest text that reads back as `v`, in fixed or scientific notation, whichever
// is shorter (fixed on a tie): "0.1", "125000", "1e+05", "1.23e-05". The same text as
// QString::number(v, 'g', QLocale::FloatingPointShortest).
void append_number_text(std::string* out, double v);

// One CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a line
// break.
void append_csv_field(std::string* out, QStringView s);

// UTF-8 as QString::toUtf8() writes it (a lone surrogate becomes '?').
void append_utf8(std::string* out, QStringView s);

} // namespace vx::wb
