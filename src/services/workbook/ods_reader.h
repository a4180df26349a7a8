#pragma once
// Reader for OpenDocument spreadsheets (.ods): every table of content.xml in document
// order, each cell by its value type. Floats, percentages and currencies are numbers,
// dates and times date-times, booleans Bool, strings Text; a cell without a value type
// gives its shown text (formula errors such as "#DIV/0!"). Repeated rows and columns
// are expanded only where they hold a value, so the usual million empty trailing rows
// cost nothing.

#include "reader_result.h"

#include <QByteArray>

namespace vx::wb {

// True when the bytes are a zip package whose mimetype member names an OpenDocument
// spreadsheet (or its template).
bool looks_like_ods(const QByteArray& file);

ReadResult read_ods(const QByteArray& file, Workbook* book);

} // namespace vx::wb
