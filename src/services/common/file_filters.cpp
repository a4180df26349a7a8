#include "file_filters.h"

namespace vx {

// Builds the dialog filter strings. Each kind becomes a "label(patterns)" entry followed by its
// bare patterns. The import filters put one combined entry ahead of the entries for each format.
QString file_filter(const QList<FileKind>& kinds) {
    QStringList parts;
    for (const FileKind& kind : kinds) {
        const QString patterns = kind.patterns.join(QLatin1Char(';'));
        // The patterns appear both in the visible label and as the matching field.
        parts << kind.label + QLatin1Char('(') + patterns + QLatin1Char(')') << patterns;
    }
    return parts.join(QLatin1Char('|'));
}

namespace {

// One entry for every kind, then each on its own.
QString every_then_each(const QString& every_label, const QList<FileKind>& kinds) {
    FileKind every{every_label, {}};
    for (const FileKind& kind : kinds)
        every.patterns << kind.patterns;
    // For the database kinds this gives "Access数据库(*.mdb;*.accdb)|*.mdb;*.accdb", then one pair
    // for each extension. With no kinds, the combined entry has empty patterns.
    return file_filter(QList<FileKind>{every} + kinds);
}

} // namespace

QList<FileKind> workbook_kinds() {
    return {
        {QStringLiteral("Excel文件"), {QStringLiteral("*.xls")}},
        {QStringLiteral("Excel文件"), {QStringLiteral("*.xlsx")}},
        {QStringLiteral("OpenDocument表格"), {QStringLiteral("*.ods")}},
        {QStringLiteral("文本文件"), {QStringLiteral("*.csv"), QStringLiteral("*.tsv")}},
    };
}

QList<FileKind> database_kinds() {
    return {
        {QStringLiteral("Access文件"), {QStringLiteral("*.mdb")}},
        {QStringLiteral("Access文件"), {QStringLiteral("*.accdb")}},
    };
}

QString excel_import_filter() {
    return every_then_each(QStringLiteral("表格文件"), workbook_kinds());
}

QString access_import_filter() {
    return every_then_each(QStringLiteral("Access数据库"), database_kinds());
}

} // namespace vx
