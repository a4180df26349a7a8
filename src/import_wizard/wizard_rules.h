#pragma once
// The plain rules behind the import wizards: the closing step's column count and names,
// and the base SELECT of a sheet or table.

#include <QString>
#include <QStringList>

namespace vx {

// The widest header row the wizards read or let the user ask for: the column limit of a
// worksheet. A typed count above it is cut to it rather than building a huge table.
inline constexpr int max_import_columns = 16384;

// The closing step's column count and names. `typed` is the text of the count box. A count
// above 0.0000001 becomes column_count (truncated toward zero, at most max_import_columns)
// and cuts or pads `names` to it; otherwise both stay. Then empty names and names equal to
// an earlier one become "列" + their column number.
void settle_field_names(const QString& typed, int& column_count, QStringList& names);

QString sheet_select(const QString& sheet); // select *  from [sheet$]
QString table_select(const QString& table); // select *  from [table]

} // namespace vx
