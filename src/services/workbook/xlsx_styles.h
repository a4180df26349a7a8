#pragma once
// The styles part of an .xlsx package, as far as reading cells needs it: which cell
// formats show numbers as dates or elapsed times.

#include "number_format.h"
#include "xlsx_relationships.h"

#include "services/common/value.h"

#include <QString>

#include <vector>

namespace vx::wb::xlsx {

struct CellStyle {
    FormatKind kind = FormatKind::Number;
    QString code; // for elapsed times
};

struct Styles {
    std::vector<CellStyle> cells; // by the cell's s="" index
    bool date1904 = false;

    // A number cell's value under the style it names: a DateTime for a date format, the
    // shown text for an elapsed time, else the number.
    vx::Value number(double v, int style) const;
};

// Fills out->cells. Empty on success, else why the part cannot be read.
QString read_styles(const ZipArchive& zip, const QString& path, Styles* out);

} // namespace vx::wb::xlsx
