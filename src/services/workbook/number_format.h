#pragma once
// What the readers need of Excel's number formats: whether a format shows a date or a
// time, the built-in formats, and turning a date serial into a DateTime.

#include "services/common/value.h"

#include <QString>

#include <optional>

namespace vx::wb {

// True when the format code shows a date or a time (y, m, d, h or s outside quoted text,
// escapes, fill/padding characters and [...] tags such as [Red] or [$-409], and not
// outnumbered by the digit placeholders 0 # ?). Only the first section counts: the
// others are for negative numbers, zero and text.
bool is_date_format(const QString& code);

// Built-in format ids that show a date or time: 14-22, 45-47 and the East Asian
// date formats 27-36 and 50-58.
bool is_builtin_date_format(int id);

// Excel's error codes as Excel shows them ("#DIV/0!"); "#N/A" style text for unknown codes.
QString error_text(int code);

// A date serial of the 1900 or 1904 system as a DateTime. A serial below 1 is a time of day alone,
// on 1899-12-30 as in Access. Serials before 1900-03-01 of the 1900 system follow Excel's calendar,
// which counts a 1900-02-29: serial 60 is shown as 1900-02-29 and becomes 1900-02-28 here, the
// nearest real day. nullopt for serials outside 0..9999-12-31, which Excel shows as ####; those
// stay numbers.
std::optional<vx::DateTime> excel_serial_to_datetime(double serial, bool date1904);

} // namespace vx::wb
