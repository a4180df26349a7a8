#pragma once
// The built-in "ADODB.Connection" and "ADODB.Recordset" servers: connections to Access
// files (Jet OLE DB connection strings) and to anything DbConnection opens (ODBC connect
// strings), the table schema, and record sets read field by field.

#include "automation_object.h"

namespace vx {

DispatchPtr create_ado_connection();
DispatchPtr create_ado_recordset();

} // namespace vx
