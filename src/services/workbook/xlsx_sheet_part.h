#pragma once
// One worksheet part of an .xlsx package: the size it states and its cells.

#include "workbook.h"
#include "xlsx_relationships.h"
#include "xlsx_styles.h"

#include <QString>

#include <vector>

namespace vx::wb::xlsx {

// A shared-string cell read before the shared strings: filled in once they are read.
struct PendingString {
    Sheet* sheet;
    int row;
    int column;
    qsizetype index;
};

// How one sheet part is read and where its cells go.
struct SheetPass {
    const Styles* styles = nullptr;
    // The shared strings, or null when they are read afterwards: shared-string cells are
    // then set empty and listed in `pending`.
    const std::vector<QString>* strings = nullptr;
    std::vector<PendingString>* pending = nullptr;
    // The cells of the first `row_limit` rows are read; -1 all; 0 none, and then only the
    // sheet's size is wanted.
    int row_limit = -1;
    // Cells read so far in the whole workbook, against the cap on them.
    qsizetype* total_cells = nullptr;
};

enum class SheetPartError { None, Damaged, TooManyCells };

// Reads the part into `sheet`; a sheet read in part (row_limit >= 0) gets the size the part
// states, or else the size its cells span. On failure `message` says why.
SheetPartError read_sheet_part(const ZipArchive& zip, const QString& path, const SheetPass& pass,
                               Sheet* sheet, QString* message);

} // namespace vx::wb::xlsx
