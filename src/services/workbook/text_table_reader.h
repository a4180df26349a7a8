#pragma once
// Reader for delimited text files (.csv, .tsv): one sheet named after the file.
// The encoding is told by the byte-order mark (UTF-8, UTF-16 LE or BE); without one the
// text is UTF-8 when it decodes cleanly as such, else GB18030. Fields follow the usual
// quoting ("" inside quotes, line breaks within quotes kept). A field that reads as a
// plain decimal number is a number, an empty field is empty, anything else is text.

#include "reader_result.h"

#include <QByteArray>
#include <QString>

namespace vx::wb {

// The separator a file name stands for: a tab for .tsv, else a comma; the reader still
// takes a tab or a semicolon when the first line holds that and no comma.
QChar separator_for(const QString& path);
// .csv or .tsv
bool is_text_table_name(const QString& path);

ReadResult read_text_table(const QByteArray& file, const QString& sheet_name, QChar separator,
                           Workbook* book);

} // namespace vx::wb
