#pragma once
#include <QString>

namespace vx {
// The program's own directory: the folder of its executable, without a trailing separator.
QString program_directory();

// Where temp.mdb lives: the program's own directory, or `user_data_dir` when the program
// cannot keep files beside itself (a folder it may not write, or a system folder under
// /usr, which stays read-only even for an administrator).
QString choose_data_directory(const QString& program_dir, const QString& user_data_dir);

// Where the file dialogs start: the program's directory when it keeps its files beside
// itself (`data_dir` is that directory), else `documents_dir`, where people keep files.
QString choose_open_directory(const QString& program_dir, const QString& data_dir,
                              const QString& documents_dir);

// choose_data_directory for this program, with the user's data folder
// (QStandardPaths::AppDataLocation) as the other place; that folder is made when chosen.
QString data_directory();
} // namespace vx
