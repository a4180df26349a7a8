/*
 * Builds the file paths of exported workbooks. `default_export_folder` picks a folder under the
 * user's documents (or home), and `unused_export_path` joins the folder, a title made safe for a
 * file name and a timestamp, then adds " (n)" until no file of that name exists.
 */
#include "export_folder.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vx {

namespace {

QString file_name_part(const QString& title) {
    QString out;
    out.reserve(title.size());
    for (const QChar c : title) {
        const bool refused = c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c);
        out += refused ? QLatin1Char('_') : c;
    }
    // Trimmed before the dots are removed, so " ..x" gives "x"; a title left empty becomes "导出".
    out = out.trimmed();
    // A leading dot would hide the file.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("导出") : out;
}

} // namespace

QString default_export_folder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return documents + QStringLiteral("/Vornix 导出");
}

QString unused_export_path(const QString& folder, const QString& title, const QDateTime& when) {
    const QString stem = folder + QLatin1Char('/') + file_name_part(title) + QLatin1Char(' ') +
                         when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString path = stem + QStringLiteral(".xlsx");
    // Tries stem.xlsx, then stem (2).xlsx, stem (3).xlsx, … until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" (%1).xlsx").arg(n);
    return path;
}

} // namespace vx
