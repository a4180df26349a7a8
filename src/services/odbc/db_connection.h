#pragma once
// The program's database connection. It takes ODBC connect strings and routes them by
// their Driver item to the built-in drivers: workbooks (.xls, .xlsx) and Access files
// (.mdb). SELECTs run on an in-memory SQLite copy of the rows read; statements on an
// Access file run on the Access engine and reach the file at close.
// Every failure comes back as false or 0; nothing is thrown to the caller.

#include "services/common/value.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vx {

class Prompter;
namespace odbc {
class DataSource;
}

class DbConnection {
public:
    // The prompter answers the driver's password box; it may be null (no prompting).
    explicit DbConnection(Prompter* prompter = nullptr);
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    void set_prompter(Prompter* prompter);

    bool open(const QString& connect_string);
    bool open_mdb(const QString& path);
    // A record-set handle, 0 on failure or for an empty text.
    int query(const QString& sql);
    bool execute(const QString& statement);
    bool at_end(int handle) const;
    void first(int handle);
    void next(int handle);
    // The current record's field (1-based). NULL, or a column outside the record, gives
    // the empty text.
    Value read(int handle, int column) const;
    void close_recordset(int handle);
    // Closes the connection; pending changes of `execute` are written to the file here.
    // False when they could not be written (the file then stays as it was).
    bool close();

    bool is_open() const;
    // What went wrong last, for a message; never holds a password.
    QString last_error() const;

    // Builds the Access connect string of `open_mdb`.
    static QString mdb_connect_string(const QString& path);

    // Opens an Access file with exactly this password (empty: none), never prompting; the
    // built-in "ADODB.Connection" opens files this way.
    bool open_access(const QString& path, const QString& password);
    // Opens over a source made by the caller (tests and tools).
    bool open_source(std::unique_ptr<odbc::DataSource> source);
    // The record set's column names; empty for an unknown handle.
    QStringList column_names(int handle) const;
    // The open file's sheets ("Sheet1$") or user tables, in the file's order.
    QStringList table_names() const;

private:
    bool open_unguarded(const QString& connect_string);
    bool open_access_unguarded(const QString& path, const QString& password);
    int query_unguarded(const QString& sql);
    bool execute_unguarded(const QString& statement);

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vx
