#pragma once
// The Jet functions users type in conditions (Len, Left, Mid, UCase, Year, Date, Nz, Val
// ...), added to an SQLite connection whose text is UTF-16. Dates are serial day numbers,
// as the rows offer them.

struct sqlite3;

namespace vx::odbc {

void add_jet_functions(sqlite3* db);

} // namespace vx::odbc
