#include "text_table_reader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vx::wb {

namespace {

struct Decoded {
    QString text;
    bool ok = true;
};

// UTF-16 saved without a byte-order mark. UTF-8 and GB18030 text never holds a zero
// byte, while the separators and line ends of a UTF-16 table are characters below 256
// whose other byte is zero: zeros mostly on one side of the byte pairs tell the order
// (a few on the other side come from characters such as U+4E00), and the start of the
// text read that way must hold a line end or a separator.
std::optional<QStringDecoder::Encoding> bomless_utf16(const QByteArray& data) {
    if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    const qsizetype n = std::min<qsizetype>(data.size(), 4096);
    qsizetype even = 0;
    qsizetype odd = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (data[i] == 0) ++(i % 2 ? odd : even);
    QStringDecoder::Encoding e;
    if (odd > 3 * even)
        e = QStringDecoder::Utf16LE;
    else if (even > 3 * odd)
        e = QStringDecoder::Utf16BE;
    else
        return std::nullopt;
    QStringDecoder d(e, QStringDecoder::Flag::Stateless);
    const QString start = d(QByteArrayView(data).first(n));
    for (QChar c : {QChar(u'\n'), QChar(u','), QChar(u'\t'), QChar(u';')})
        if (start.contains(c)) return e;
    return std::nullopt;
}

Decoded decode(const QByteArray& data) {
    auto with = [&](QStringDecoder::Encoding e, qsizetype bom) -> Decoded {
        QStringDecoder d(e, QStringDecoder::Flag::Stateless);
        QString s = d(data.mid(bom));
        return {s, !d.hasError()};
    };
    if (data.startsWith("\xEF\xBB\xBF")) return with(QStringDecoder::Utf8, 3);
    if (data.startsWith("\xFF\xFE")) return with(QStringDecoder::Utf16LE, 2);
    if (data.startsWith("\xFE\xFF")) return with(QStringDecoder::Utf16BE, 2);
    if (const auto e = bomless_utf16(data)) return with(*e, 0);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(data);
    if (!utf8.hasError()) return {s, true};
    QStringDecoder gb("GB18030", QStringDecoder::Flag::Stateless);
    s = gb(data);
    return {s, gb.isValid() && !gb.hasError()};
}

// Numbers as a spreadsheet reads them from text: an optional sign, digits with at most
// one point, an optional exponent; blanks around them are allowed.
std::optional<double> number_in(const QString& field) {
    static const QRegularExpression number(
        QStringLiteral(R"(^ *[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)? *$)"));
    if (number.match(field).hasMatch()) {
        const double v = field.trimmed().toDouble();
        if (std::isfinite(v)) return v;
    }
    return std::nullopt;
}

QChar sniff_separator(const QString& text, QChar given) {
    const qsizetype end = text.indexOf(u'\n');
    const QStringView first = QStringView(text).left(end < 0 ? text.size() : end);
    if (first.contains(given)) return given;
    for (QChar c : {QChar(u','), QChar(u'\t'), QChar(u';')})
        if (first.contains(c)) return c;
    return given;
}

} // namespace

QChar separator_for(const QString& path) {
    return QFileInfo(path).suffix().compare(u"tsv", Qt::CaseInsensitive) == 0 ? QChar(u'\t')
                                                                              : QChar(u',');
}

bool is_text_table_name(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"csv" || suffix == u"tsv";
}

ReadResult read_text_table(const QByteArray& file, const QString& sheet_name, QChar separator,
                           Workbook* book) {
    const Decoded decoded = decode(file);
    const QString& text = decoded.text;
    // A NUL or an undecodable byte means a binary file named like a text one.
    if (!decoded.ok || text.contains(QChar(0)))
        return {OpenError::NotWorkbook, QStringLiteral("文件不是文本表格（含有无法识别的字节）")};
    separator = sniff_separator(text, separator);

    Sheet& sheet = book->add_sheet(sheet_name);
    int row = 0;
    int column = 0;
    qsizetype cells = 0;
    QString field;
    bool quoted = false;      // inside a quoted part of the field
    bool row_has_any = false; // the current line is more than an empty line
    auto end_field = [&]() -> bool {
        if (column >= kMaxColumns) return false;
        if (!field.isEmpty()) {
            // The field's buffer is reused for the next one: the sheet copies a text.
            if (const auto number = number_in(field))
                sheet.set_cell(row, column, vx::Value::real(*number));
            else
                sheet.set_text(row, column, field);
            ++cells;
        }
        field.clear();
        ++column;
        return true;
    };
    auto too_large = [] {
        return ReadResult{OpenError::Damaged,
                          QStringLiteral("文本表格超过了 %1 行、%2 列或 %3 个单元格")
                              .arg(kMaxRows)
                              .arg(kMaxColumns)
                              .arg(kMaxCells)};
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            row_has_any = true;
        } else if (c == separator) {
            if (!end_field()) return too_large();
            row_has_any = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            if (row_has_any || !field.isEmpty()) {
                if (!end_field()) return too_large();
            }
            ++row;
            column = 0;
            row_has_any = false;
            if (row >= kMaxRows && i + 1 < n) return too_large();
        } else {
            field += c;
            row_has_any = true;
        }
        if (cells > kMaxCells) return too_large();
    }
    // The last line may lack its line break; a quote left open runs to the end of the file.
    if (row_has_any || !field.isEmpty()) {
        if (!end_field()) return too_large();
    }
    return {};
}

} // namespace vx::wb
