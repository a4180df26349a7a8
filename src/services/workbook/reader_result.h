#pragma once
// What a format reader hands back to Workbook::open_bytes.

#include "workbook.h"

#include <QString>

namespace vx::wb {

struct ReadResult {
    OpenError error = OpenError::None;
    QString message;
};

// Caps that keep a hostile file from exhausting memory. Real workbooks stay far below
// them: Excel itself stops at 1,048,576 rows and 16,384 columns.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr qsizetype kMaxCells = 32 * 1024 * 1024;

} // namespace vx::wb
