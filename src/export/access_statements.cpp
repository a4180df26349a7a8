/*
 * Checks Access names, builds the connect string and the DROP, CREATE and ALTER texts, and turns
 * grid cells into SQL literals. Numeric cells are sorted into numbers, blanks, text and values
 * beyond a double, so the caller can reject a cell before writing it. InsertBuilder keeps the
 * INSERT head of one table and reuses one buffer: start_row, one add call per field in field
 * order, then finish_row, whose returned text stays valid only until the next start_row.
 */
#include "access_statements.h"

#include "services/common/text.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace vx {

bool is_valid_access_name(const QString& name) {
    // Example: a 65-character name, an empty name or " Name" with a leading blank is rejected
    // before any character is looked at.
    if (name.isEmpty() || name.size() > 64) return false;
    if (is_blank(name.front())) return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '.' || u == '!' || u == '`' || u == '[' || u == ']') return false;
    }
    return true;
}

bool is_valid_table_name(const QString& name) {
    // DROP TABLE on a catalog table would wreck the file.
    return is_valid_access_name(name) &&
           !name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
}

std::optional<int> parse_text_length(const QString& typed) {
    double v = 0;
    if (!parse_whole_number(typed, &v)) return std::nullopt;
    // Example: a value of 12 gives 12; 12.5, 0 and 256 give nullopt.
    if (v != std::trunc(v) || v < 1 || v > 255) return std::nullopt;
    return static_cast<int>(v);
}

QString temp_mdb_path(const QString& program_dir) {
    return program_dir + QStringLiteral("/temp.mdb");
}

QString access_connect_string(const QString& program_dir) {
    return QStringLiteral("ODBC;DBQ=") + temp_mdb_path(program_dir) +
           QStringLiteral(";Driver={Microsoft Access Driver (*.mdb)}; MaxBufferSize=10240");
}

QString drop_table_statement(const QString& table) {
    return QStringLiteral("DROP TABLE [") + table + QLatin1Char(']');
}

QString create_table_statement(const QString& table) {
    return QStringLiteral("CREATE TABLE [") + table + QLatin1Char(']');
}

QString add_column_statement(const QString& table, const QString& field, int text_length,
                             bool key) {
    QString s = QStringLiteral("ALTER TABLE [") + table + QStringLiteral("] ADD [") + field +
                QStringLiteral("] ");
    // Example: ("T", "F", 50, true) gives "ALTER TABLE [T] ADD [F] VARCHAR(50) NOT NULL UNIQUE"; a
    // length of 0 gives "ALTER TABLE [T] ADD [F] DOUBLE".
    s +=
        text_length > 0 ? QStringLiteral("VARCHAR(%1)").arg(text_length) : QStringLiteral("DOUBLE");
    if (key) s += QStringLiteral(" NOT NULL UNIQUE");
    return s;
}

void append_text_literal(QString& out, const QString& text) {
    out += QLatin1Char('\'');
    // Text without an apostrophe is appended whole; otherwise each apostrophe is written twice, so
    // O'Neil becomes 'O''Neil'.
    if (!text.contains(QLatin1Char('\''))) {
        out += text;
    } else {
        for (QChar c : text) {
            if (c == QLatin1Char('\'')) out += QLatin1Char('\'');
            out += c;
        }
    }
    out += QLatin1Char('\'');
}

NumericCell read_numeric_cell(const QString& cell, QString* literal) {
    const QString trimmed = trim_blanks(cell);
    // A cell of blanks alone becomes the NULL literal.
    if (trimmed.isEmpty()) {
        *literal = QStringLiteral("NULL");
        return NumericCell::Empty;
    }
    double v = 0;
    // The literal is left untouched on both failures; "1e400" matches the pattern and gives
    // OutOfRange, "abc" gives NotANumber.
    if (!parse_whole_number(cell, &v)) {
        // Written as a number but not readable as one: beyond a double.
        static const QRegularExpression number(
            QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        return number.match(fold_full_width(trimmed)).hasMatch() ? NumericCell::OutOfRange
                                                                 : NumericCell::NotANumber;
    }
    // Only a zero result is checked: "1e-400" has the mantissa "1" and gives OutOfRange, while
    // "0.0e5" has only zero digits and goes on as the number 0.
    if (v == 0) {
        const QString folded = fold_full_width(trimmed);
        // Nonzero digits that read as zero: the exponent took the number below the
        // smallest double.
        const QString mantissa = folded.section(QRegularExpression(QStringLiteral("[eE]")), 0, 0);
        for (QChar c : mantissa)
            if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) return NumericCell::OutOfRange;
    }
    // Shortest text that reads back as the same double (std::to_chars gives it without
    // Qt's much slower arbitrary-precision path).
    char digits[32];
    // Example: 0.1 is written as "0.1"; the QString::number path is used only if to_chars reports
    // an error.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
    *literal = ec == std::errc() ? QString::fromLatin1(digits, end - digits)
                                 : QString::number(v, 'g', QLocale::FloatingPointShortest);
    return NumericCell::Number;
}

std::optional<QString> numeric_literal(const QString& cell) {
    QString literal;
    const NumericCell kind = read_numeric_cell(cell, &literal);
    // Empty is not rejected, so a blank cell yields the literal "NULL".
    if (kind == NumericCell::NotANumber || kind == NumericCell::OutOfRange) return std::nullopt;
    return literal;
}

InsertBuilder::InsertBuilder(const QString& table, const QStringList& fields) {
    // The head is built once per table, and every row copies it into the buffer.
    head_ = QStringLiteral("INSERT INTO [") + table + QStringLiteral("] (");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) head_ += QStringLiteral(", ");
        head_ += QLatin1Char('[') + fields[i] + QLatin1Char(']');
    }
    head_ += QStringLiteral(") VALUES(");
}

void InsertBuilder::start_row() {
    buffer_.resize(0); // keeps the capacity of the previous row
    buffer_ += head_;
    first_ = true;
}

void InsertBuilder::separate() {
    // Puts ", " before each value except the first of the row.
    if (!first_) buffer_ += QStringLiteral(", ");
    first_ = false;
}

void InsertBuilder::add_text(const QString& text) {
    separate();
    append_text_literal(buffer_, text);
}

void InsertBuilder::add_literal(const QString& literal) {
    separate();
    buffer_ += literal;
}

// The returned reference is to the reused buffer, so the text must be used before start_row is
// called again.
const QString& InsertBuilder::finish_row() {
    buffer_ += QLatin1Char(')');
    return buffer_;
}

} // namespace vx
