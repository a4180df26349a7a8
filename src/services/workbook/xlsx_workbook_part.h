#pragma once
// The workbook part of an .xlsx package: its date system and its sheets in order.

#include "xlsx_relationships.h"

#include <QString>

#include <vector>

namespace vx::wb::xlsx {

struct SheetEntry {
    QString name;
    QString rel_id; // the sheet's relationship in the workbook part's relationships
};

struct WorkbookPart {
    bool date1904 = false;
    std::vector<SheetEntry> sheets;
};

// Empty on success, else why the part cannot be read.
QString read_workbook_part(const ZipArchive& zip, const QString& path, WorkbookPart* out);

} // namespace vx::wb::xlsx
