#pragma once
// The kinds of file each import offers in its file-open dialog, kept in one list per
// import so a new kind is one more entry. Filters are written the way the dialogs take
// them: "label|patterns" pairs joined by '|', patterns separated by ';'.

#include <QList>
#include <QString>
#include <QStringList>

namespace vx {

struct FileKind {
    QString label;        // "Excel文件"
    QStringList patterns; // {"*.xls"}
};

// "Excel文件(*.xls)|*.xls|..." for the given kinds, in their order.
QString file_filter(const QList<FileKind>& kinds);

// The sheets the Excel import reads and the databases the Access import reads, one entry
// per format.
QList<FileKind> workbook_kinds();
QList<FileKind> database_kinds();
// Each import's filter: every kind it reads first, then each format on its own.
QString excel_import_filter();
QString access_import_filter();

} // namespace vx
