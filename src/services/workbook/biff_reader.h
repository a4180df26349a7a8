#pragma once
// Reader for Excel's binary record format: BIFF8 (Excel 97-2003) and BIFF5 (Excel 5/95)
// workbooks inside a compound file, and bare BIFF3/BIFF4 worksheet files.

#include "reader_result.h"

#include <QByteArray>

namespace vx::wb {

ReadResult read_xls(const QByteArray& file, Workbook* book, const ReadScope& scope = {});
bool looks_like_bare_biff(const QByteArray& data);
ReadResult read_bare_biff(const QByteArray& data, Workbook* book, const ReadScope& scope = {});

} // namespace vx::wb
