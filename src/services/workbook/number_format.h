#pragma once
// What the readers need of Excel's number formats: whether a format shows a date or a
// time, the built-in formats, and turning a date serial into a DateTime.

#include "services/common/value.h"

#include <QString>

#include <optional>

namespace vx::wb {

// What a number under a format is: a plain number, a calendar date or time of day, or
// an elapsed time ([h]:mm:ss, [mm]:ss, [s]), which counts hours, minutes or seconds past
// a day and is no point in the calendar.
enum class FormatKind { Number, DateTime, Elapsed };

// A date or time when the code has y, m, d, h or s (or AM/PM, A/P) outside quoted text,
// escapes, fill/padding characters and [...] tags such as [Red] or [$-409], not
// outnumbered by the digit placeholders 0 # ?; elapsed when it also has an [h], [m] or
// [s] tag. Only the first section counts: the others are for negative numbers, zero and
// text.
FormatKind format_kind(const QString& code);
inline bool is_date_format(const QString& code) {
    return format_kind(code) == FormatKind::DateTime;
}

// Built-in formats: 14-22, 45, 47 and the East Asian formats 27-36 and 50-58 are dates
// or times; 46 is [h]:mm:ss.
FormatKind builtin_format_kind(int id);
inline bool is_builtin_date_format(int id) {
    return builtin_format_kind(id) == FormatKind::DateTime;
}

// A number of days as an elapsed-time format shows it: 1.5 under [h]:mm:ss is
// "36:00:00", under [mm]:ss "2160:00". Seconds are rounded to what the format shows,
// larger units counted whole. nullopt for negative or non-finite values, which Excel
// cannot show in such a format.
std::optional<QString> elapsed_text(double days, const QString& code);

// Excel's error codes as Excel shows them ("#DIV/0!"); "#N/A" style text for unknown codes.
QString error_text(int code);

// A date serial of the 1900 or 1904 system as a DateTime. A serial below 1 is a time of day alone,
// on 1899-12-30 as in Access. Serials before 1900-03-01 of the 1900 system follow Excel's calendar,
// which counts a 1900-02-29: serial 60 is shown as 1900-02-29 and becomes 1900-02-28 here, the
// nearest real day. nullopt for serials outside 0..9999-12-31, which Excel shows as ####; those
// stay numbers.
std::optional<vx::DateTime> excel_serial_to_datetime(double serial, bool date1904);

} // namespace vx::wb
