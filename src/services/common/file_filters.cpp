#include "file_filters.h"

namespace vx {

QString file_filter(const QList<FileKind>& kinds) {
    QStringList parts;
    for (const FileKind& kind : kinds) {
        const QString patterns = kind.patterns.join(QLatin1Char(';'));
        parts << kind.label + QLatin1Char('(') + patterns + QLatin1Char(')') << patterns;
    }
    return parts.join(QLatin1Char('|'));
}

QList<FileKind> workbook_kinds() {
    return {
        {QStringLiteral("Excel文件"), {QStringLiteral("*.xls")}},
        {QStringLiteral("Excel文件"), {QStringLiteral("*.xlsx")}},
    };
}

QString excel_import_filter() {
    const QList<FileKind> formats = workbook_kinds();
    FileKind every{QStringLiteral("Excel工作簿"), {}};
    for (const FileKind& kind : formats)
        every.patterns << kind.patterns;
    return file_filter(QList<FileKind>{every} + formats);
}

QString access_import_filter() {
    return file_filter({{QStringLiteral("Access文件"), {QStringLiteral("*.mdb")}}});
}

} // namespace vx
