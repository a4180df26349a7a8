#pragma once
// Reader for Office Open XML workbooks (.xlsx, .xlsm): worksheets in workbook order with
// shared and inline strings, numbers, booleans, errors, cached formula results, and
// dates told by the cell's style.

#include "reader_result.h"

#include <QByteArray>

namespace vx::wb {

ReadResult read_xlsx(const QByteArray& file, Workbook* book, const ReadScope& scope = {});

} // namespace vx::wb
