#pragma once
// The rows of one sheet or table, as a query sees them. Every cell keeps the value its
// engine gave it. Where the rows are kept is the source's affair: an Access table's rows
// are read into values here; a sheet's rows stay in the workbook's own cell storage.

#include "services/common/value_ref.h"

#include <QStringList>

#include <vector>

namespace vx::odbc {

class TableRows {
public:
    TableRows() = default;
    TableRows(const TableRows&) = default;
    TableRows(TableRows&&) = default;
    TableRows& operator=(const TableRows&) = default;
    TableRows& operator=(TableRows&&) = default;
    virtual ~TableRows() = default;

    QStringList column_names; // unique, none empty
    // Per column: texts that stand for exact numbers (Currency, Decimal) and are to be
    // compared and sorted as numbers.
    std::vector<bool> numeric_text;

    int column_count() const { return static_cast<int>(column_names.size()); }
    virtual qsizetype row_count() const = 0;
    // 0-based; NULL outside the table.
    virtual Value value(qsizetype row, int column) const = 0;
    // The same value with a text seen in place, valid while the table lives.
    virtual ValueRef value_ref(qsizetype row, int column) const = 0;
};

// Rows held as values.
class RowTable final : public TableRows {
public:
    std::vector<std::vector<Value>> rows; // each row has column_names.size() values

    qsizetype row_count() const override { return static_cast<qsizetype>(rows.size()); }
    Value value(qsizetype row, int column) const override;
    ValueRef value_ref(qsizetype row, int column) const override;

private:
    const Value* find(qsizetype row, int column) const;
};

// Makes a header row into column names: an empty name becomes "F" + its 1-based position,
// and a name already taken (ignoring case, as SQL names are) gets the lowest number that
// makes it unique appended.
QStringList unique_column_names(const QStringList& header);

} // namespace vx::odbc
