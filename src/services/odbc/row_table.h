#pragma once
// The rows of one sheet or table, read into memory for a query. Every cell keeps the
// value its engine gave it.

#include "services/common/value.h"

#include <QStringList>

#include <vector>

namespace vx::odbc {

struct RowTable {
    QStringList column_names; // unique, none empty
    // Per column: texts that stand for exact numbers (Currency, Decimal) and are to be
    // compared and sorted as numbers.
    std::vector<bool> numeric_text;
    std::vector<std::vector<Value>> rows; // each row has column_names.size() values

    int column_count() const { return static_cast<int>(column_names.size()); }
};

// Makes a header row into column names: an empty name becomes "F" + its 1-based position,
// and a name already taken (ignoring case, as SQL names are) gets the lowest number that
// makes it unique appended.
QStringList unique_column_names(const QStringList& header);

} // namespace vx::odbc
