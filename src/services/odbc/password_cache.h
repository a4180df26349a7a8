#pragma once
// Passwords that opened a file earlier in this run (a database or a workbook), by the
// file's canonical path. Kept in memory only: never written, logged or shown.

#include <QString>

namespace vx::odbc {

// The password that last opened the file, or false when none is known.
bool remembered_password(const QString& path, QString* password);
void remember_password(const QString& path, const QString& password);
void forget_passwords();

} // namespace vx::odbc
