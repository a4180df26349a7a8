#pragma once
// Runs one SELECT over the rows of one sheet or table. The rows are offered to an
// in-memory SQLite database as a virtual table, so they are never copied: SQLite filters
// and sorts, and the result names the rows it chose, whose values are handed out exactly
// as their engine gave them.

#include "jet_sql.h"
#include "row_table.h"

#include <memory>

namespace vx::odbc {

class QueryResult {
public:
    QStringList column_names;

    qsizetype row_count() const;
    int column_count() const { return static_cast<int>(column_names.size()); }
    // The value of a 0-based row and column; NULL outside the result.
    Value value(qsizetype row, int column) const;

private:
    friend bool run_select(const std::shared_ptr<const TableRows>&, const SelectParts&,
                           QueryResult*, QString*);
    std::shared_ptr<const TableRows> table_;
    // Per result column: the table column it shows, or -1 for a computed one.
    std::vector<int> source_column_;
    std::vector<qsizetype> rows_;              // per result row: its table row, or -1
    std::vector<std::vector<Value>> computed_; // per result row, when not whole table rows
};

// False, with the reason in `error`, when the statement cannot run.
bool run_select(const std::shared_ptr<const TableRows>& table, const SelectParts& select,
                QueryResult* out, QString* error);

} // namespace vx::odbc
