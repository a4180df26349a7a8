#pragma once
// Where exported workbooks are kept: a folder of the user's documents, one new file per
// export, named after what was exported and when, never over an earlier file.

#include <QDateTime>
#include <QString>

namespace vx {

// The documents folder (QStandardPaths::DocumentsLocation) + "/Vornix 导出".
QString default_export_folder();

// folder + "/" + title + " yyyy-MM-dd HH.mm.ss.xlsx", with " (2)", " (3)", ... before the
// extension while such a file exists. Signs that file systems or other desktops refuse in
// a name become '_'; an empty title becomes "导出".
QString unused_export_path(const QString& folder, const QString& title, const QDateTime& when);

} // namespace vx
