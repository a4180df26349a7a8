#pragma once
// One open file behind a DbConnection: a workbook or an Access database. It hands out the
// rows of one sheet or table at a time and, for databases, runs statements.

#include "row_table.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vx::odbc {

class DataSource {
public:
    virtual ~DataSource() = default;

    // The rows of the table a SELECT names ("Sheet1$" for a sheet); null, with the reason
    // in `error`, when there is no such table.
    virtual std::shared_ptr<const TableRows> load(const QString& table, QString* error) = 0;
    // Sheets or user tables, in the file's order.
    virtual QStringList table_names() const = 0;

    // A statement other than SELECT. Sources that cannot change their file refuse.
    virtual bool execute(const QString& statement, QString* error);
    // Writes what `execute` changed; false when the file could not be written.
    virtual bool commit(QString* error);
};

// Workbooks (.xls, .xlsx, .ods, delimited text), read only. `password` opens an encrypted
// workbook (empty: none given). `password_rejected` tells a missing or wrong workbook
// password apart from other failures.
std::unique_ptr<DataSource> open_workbook_source(const QString& path, const QString& password,
                                                 bool* password_rejected, QString* error);

// Access files. `password_rejected` tells a wrong or missing database password apart
// from other failures.
std::unique_ptr<DataSource> open_access_source(const QString& path, const QString& password,
                                               bool* password_rejected, QString* error);

} // namespace vx::odbc
