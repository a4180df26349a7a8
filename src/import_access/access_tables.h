#pragma once
// Reading what an Access database holds: the names of its user tables (through the ADO
// connection server) and the field names of one table.

#include <QString>
#include <QStringList>

namespace vx {

struct Workspace;

// The ADO connect string for the file, with the database password item always present.
QString access_provider_string(const QString& path, const QString& password);

// Fills `tables` with the user tables (schema entries of type TABLE), in the provider's
// order. False only when the open reports an error (a wrong password, a file that is no
// database); true otherwise, also when the list stays empty.
bool list_access_tables(const QString& path, const QString& password, QStringList& tables);

// The field names of `table`, in order. Empty when the table cannot be read.
QStringList list_table_fields(Workspace& ws, const QString& path, const QString& table);

} // namespace vx
