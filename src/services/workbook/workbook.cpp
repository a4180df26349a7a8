/*
 * Holds sheets as sparse rows of compact cells and opens workbooks by choosing a format reader.
 * Each cell stores 8 bytes of payload plus its column and a storage tag: numbers, booleans and
 * packable date-times live in the bits, texts in texts_ by index, and anything else in others_ by
 * index. put keeps each row sorted by column so find can binary-search it, and cell, cell_ref and
 * display_text decode through it. Workbook::open reads or maps the file and hands the bytes to
 * open_bytes, which dispatches on the file's leading signature; .csv and .tsv names go to the text
 * reader first.
 */
#include "workbook.h"

#include "biff_reader.h"
#include "compound_file.h"
#include "encrypted_package_reader.h"
#include "ods_reader.h"
#include "reader_result.h"
#include "text_table_reader.h"
#include "xlsx_reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace vx::wb {

namespace {

constexpr int kMaxChars = 11; // what a standard-width column shows in General

// Zeros are trimmed only after a point, so "100" keeps its zeros.
QString trim_fraction_zeros(QString s) {
    if (!s.contains(u'.')) return s;
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    return s;
}

// Fixed notation in at most kMaxChars characters; empty when the integer part alone is
// too long.
QString fixed_text(double v) {
    char buf[400];
    // Printing the magnitude with no decimals counts the integer digits; 400 bytes hold the
    // largest double's 309 digits.
    std::snprintf(buf, sizeof buf, "%.0f", std::fabs(v));
    const int int_len = int(std::strlen(buf)) + (v < 0 ? 1 : 0);
    if (int_len > kMaxChars) return {};
    // The decimals fill what the sign, integer digits and point leave: 1234.56789012 has int_len
    // 4, so "%.6f" gives "1234.567890", trimmed to "1234.56789".
    const int decimals = std::max(0, kMaxChars - int_len - 1);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    QString s = trim_fraction_zeros(QString::fromLatin1(buf));
    if (s.size() > kMaxChars) { // rounding carried into a new integer digit
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, decimals - 1), v);
        s = trim_fraction_zeros(QString::fromLatin1(buf));
    }
    // A tiny negative such as -1e-12 prints as "-0.000000000" and trims to "-0".
    if (s == u"-0") s = QStringLiteral("0");
    return s.size() > kMaxChars ? QString() : s;
}

QString scientific_text(double v) {
    // The first mantissa precision from ten decimals down that fits in kMaxChars wins:
    // 1.23456789012e20 first fits at five decimals as "1.23457E+20".
    for (int digits = 10; digits >= 0; --digits) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*E", digits, v);
        QString s = QString::fromLatin1(buf);
        const qsizetype e = s.indexOf(u'E');
        QString mantissa = trim_fraction_zeros(s.left(e));
        QString exponent = s.mid(e + 1); // sign and at least two digits, as Excel writes it
        s = mantissa + u'E' + exponent;
        if (s.size() <= kMaxChars) return s;
    }
    // "#" stands for a value whose text fits at no precision.
    return QStringLiteral("#");
}

QString date_text(const vx::DateTime& d) {
    // The hour is not padded; minutes and seconds are padded to two digits.
    const QString hms = QStringLiteral("%1:%2:%3")
                            .arg(d.hour)
                            .arg(d.minute, 2, 10, QLatin1Char('0'))
                            .arg(d.second, 2, 10, QLatin1Char('0'));
    // 1899-12-30 is day 0: the cell holds a time of day alone.
    if (d.year == 1899 && d.month == 12 && d.day == 30) return hms;
    // Year, month and day are unpadded and milliseconds are never shown.
    const QString day = QStringLiteral("%1/%2/%3").arg(d.year).arg(d.month).arg(d.day);
    // Seconds appear only when nonzero; otherwise hours and minutes appear when either is nonzero,
    // and a midnight value shows the date alone.
    if (d.second != 0) return day + u' ' + hms;
    if (d.hour != 0 || d.minute != 0)
        return day + QStringLiteral(" %1:%2").arg(d.hour).arg(d.minute, 2, 10, QLatin1Char('0'));
    return day;
}

} // namespace

// Each failure kind maps to its own message; None, and any value outside the switch, get the
// generic one at the end.
QString open_error_text(OpenError e) {
    switch (e) {
    case OpenError::NotFound:
        return QStringLiteral("文件不存在");
    case OpenError::NotWorkbook:
        return QStringLiteral("文件不是 Excel 工作簿");
    case OpenError::Protected:
        return QStringLiteral("工作簿的加密方式无法识别，不能读取");
    case OpenError::PasswordNeeded:
        return QStringLiteral("工作簿有密码，没有输入密码");
    case OpenError::WrongPassword:
        return QStringLiteral("工作簿密码不正确");
    case OpenError::Damaged:
        return QStringLiteral("工作簿已损坏");
    case OpenError::Io:
        return QStringLiteral("读取文件出错");
    case OpenError::None:
        break;
    }
    return QStringLiteral("无法打开工作簿");
}

QString general_number_text(double v) {
    if (std::isnan(v)) return QStringLiteral("#NUM!");
    if (std::isinf(v)) return QStringLiteral("#NUM!");
    // Covers -0 as well, which would otherwise print with its sign.
    if (v == 0) return QStringLiteral("0");
    const QString fixed = fixed_text(v);
    const QString sci = scientific_text(v);
    // An integer part longer than kMaxChars leaves only scientific: 1e12 has 13 digits and becomes
    // "1E+12".
    if (fixed.isEmpty()) return sci;
    // Both texts are read back and compared with v. For 1e-12 the fixed form trims to "0" and the
    // scientific form is "1E-12", so the rule below picks "1E-12".
    const double fixed_err = std::fabs(fixed.toDouble() - v);
    const double sci_err = std::fabs(sci.toDouble() - v);
    // A fixed form that rounds a small number to 0 or drops digits the scientific form
    // keeps loses to it; on a tie the fixed form wins.
    if (fixed == u"0" || fixed_err > sci_err) return sci;
    return fixed;
}

namespace {

// A date-time packed into one cell's 8 bytes: msec 10 bits, second and minute 6, hour and
// day 5, month 4, year 16. Values whose fields do not fit are not packed.
constexpr int kDateFieldBits[] = {10, 6, 6, 5, 5, 4, 16};

// Fields go in from the lowest bits, milliseconds first, filling 52 bits. Any negative field, or
// one too large for its width (a year above 65535, say), is rejected so the caller stores the full
// value.
bool pack_datetime(const vx::DateTime& d, std::uint64_t* bits) {
    const int fields[] = {d.msec, d.second, d.minute, d.hour, d.day, d.month, d.year};
    std::uint64_t packed = 0;
    int shift = 0;
    for (int i = 0; i < 7; ++i) {
        if (fields[i] < 0 || fields[i] >= (1 << kDateFieldBits[i])) return false;
        packed |= std::uint64_t(fields[i]) << shift;
        shift += kDateFieldBits[i];
    }
    *bits = packed;
    return true;
}

vx::DateTime unpack_datetime(std::uint64_t bits) {
    int fields[7];
    for (int i = 0; i < 7; ++i) {
        // Each field is masked to its width and then shifted off, the reverse of the packing
        // order.
        fields[i] = int(bits & ((std::uint64_t(1) << kDateFieldBits[i]) - 1));
        bits >>= kDateFieldBits[i];
    }
    // The fields are handed back in reverse order, year first.
    return {fields[6], fields[5], fields[4], fields[3], fields[2], fields[1], fields[0]};
}

} // namespace

Sheet::Cell Sheet::encode(int column, vx::Value&& value) {
    // A null cell keeps bits 0 and the Null tag.
    Cell cell{0, std::uint32_t(column), Stored::Null};
    switch (value.kind()) {
    case vx::Value::Kind::Null:
        break;
    case vx::Value::Kind::Double:
        cell.stored = Stored::Number;
        // The double's bits are stored unchanged and read back with the reverse bit_cast in
        // decode.
        cell.bits = std::bit_cast<std::uint64_t>(value.as_double());
        break;
    case vx::Value::Kind::Bool:
        cell.stored = Stored::Bool;
        cell.bits = value.as_bool() ? 1 : 0;
        break;
    case vx::Value::Kind::Text:
        cell.stored = Stored::Text;
        // The cell holds the index texts_.add returns, not the text.
        cell.bits = texts_.add(value.as_text());
        break;
    case vx::Value::Kind::DateTime:
        if (pack_datetime(value.as_datetime(), &cell.bits)) {
            cell.stored = Stored::Date;
            break;
        }
        // A date-time that does not pack is stored whole, like the other kinds.
        [[fallthrough]];
    default:
        cell.stored = Stored::Other;
        // The index is others_' size before the push, so it names the value just appended.
        cell.bits = others_.size();
        others_.push_back(std::move(value));
        break;
    }
    return cell;
}

vx::Value Sheet::decode(const Cell& cell) const {
    switch (cell.stored) {
    case Stored::Null:
        break;
    case Stored::Number:
        return vx::Value::real(std::bit_cast<double>(cell.bits));
    case Stored::Bool:
        return vx::Value::boolean(cell.bits != 0);
    case Stored::Date:
        return vx::Value::datetime(unpack_datetime(cell.bits));
    case Stored::Text:
        return vx::Value::text(texts_.text(cell.bits));
    case Stored::Other:
        return others_[size_t(cell.bits)];
    }
    return vx::Value::null();
}

void Sheet::put(int row, Cell cell) {
    // Growing to row + 1 leaves any rows skipped over empty.
    if (size_t(row) >= rows_.size()) rows_.resize(size_t(row) + 1);
    Row& r = rows_[size_t(row)];
    // Rows of a table are alike: a new row gets room for as many cells as the one above.
    if (r.empty() && row > 0) r.reserve(rows_[size_t(row) - 1].size());
    const int column = int(cell.column);
    // Rows stay sorted by column; a cell past the last one, the usual reading order, is appended
    // without a search.
    if (r.empty() || int(r.back().column) < column) {
        r.push_back(cell);
        ++cells_;
    } else {
        auto it = std::lower_bound(r.begin(), r.end(), column,
                                   [](const Cell& c, int col) { return int(c.column) < col; });
        // A cell already at that column is replaced, so cells_ counts each position once.
        if (it != r.end() && int(it->column) == column) {
            *it = cell;
        } else {
            r.insert(it, cell);
            ++cells_;
        }
    }
    // column_count_ only grows; it is one past the highest column ever set.
    column_count_ = std::max(column_count_, column + 1);
}

void Sheet::set_cell(int row, int column, vx::Value value) {
    // Negative coordinates are ignored rather than stored.
    if (row < 0 || column < 0) return;
    put(row, encode(column, std::move(value)));
}

void Sheet::set_text(int row, int column, QStringView text) {
    if (row < 0 || column < 0) return;
    // The text goes straight into texts_, with no Value built for it.
    put(row, Cell{texts_.add(text), std::uint32_t(column), Stored::Text});
}

void Sheet::set_text_utf8(int row, int column, const char* data, qsizetype size) {
    if (row < 0 || column < 0) return;
    put(row, Cell{texts_.add_utf8(data, size), std::uint32_t(column), Stored::Text});
}

void Sheet::set_stated_size(int rows, int columns) {
    // Both sizes are clamped to the reader caps, and complete_ is cleared.
    stated_rows_ = std::clamp(rows, 0, kMaxRows);
    stated_columns_ = std::clamp(columns, 0, kMaxColumns);
    complete_ = false;
}

const Sheet::Cell* Sheet::find(int row, int column) const {
    if (row < 0 || size_t(row) >= rows_.size() || column < 0) return nullptr;
    const Row& r = rows_[size_t(row)];
    // The binary search depends on the column order put keeps.
    auto it = std::lower_bound(r.begin(), r.end(), column,
                               [](const Cell& c, int col) { return int(c.column) < col; });
    return it == r.end() || int(it->column) != column ? nullptr : &*it;
}

vx::Value Sheet::cell(int row, int column) const {
    const Cell* c = find(row, column);
    return c ? decode(*c) : vx::Value::null();
}

vx::ValueRef Sheet::cell_ref(int row, int column) const {
    const Cell* c = find(row, column);
    if (!c) return {};
    // A text cell refers to its stored text through texts_.view instead of being decoded into a
    // Value.
    if (c->stored == Stored::Text) return vx::ValueRef::of_text(texts_.view(c->bits));
    return {decode(*c), {}, false};
}

QString Sheet::display_text(int row, int column) const {
    // The exact value is rendered as the General format shows it.
    const vx::Value v = cell(row, column);
    switch (v.kind()) {
    case vx::Value::Kind::Null:
        return {};
    case vx::Value::Kind::Text:
        return v.as_text();
    case vx::Value::Kind::Bool:
        return v.as_bool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case vx::Value::Kind::DateTime:
        return date_text(v.as_datetime());
    default:
        return general_number_text(v.to_double());
    }
}

int Workbook::find_sheet(const QString& name) const {
    // Names compare case-insensitively; the first match wins, and -1 means none.
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i]->name().compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

Sheet& Workbook::add_sheet(const QString& name) {
    // Sheets sit behind unique_ptr, so the returned reference stays valid when sheets_ grows.
    sheets_.push_back(std::make_unique<Sheet>(name));
    return *sheets_.back();
}

namespace {

// The bytes of the file at `path`. Text tables carry no signature: their name says what
// they are (and they are read whole, whatever the scope).
std::unique_ptr<Workbook> open_file_bytes(const QString& path, const QByteArray& data,
                                          OpenError* error, QString* message,
                                          const ReadScope& scope) {
    // A .csv or .tsv name is taken as text only when the bytes lack the compound-file and zip
    // signatures, so a misnamed workbook still goes to open_bytes.
    if (is_text_table_name(path) && !CompoundFile::has_signature(data) && !data.startsWith("PK")) {
        auto book = std::make_unique<Workbook>();
        // The sheet takes the name before the last suffix: "a.b.csv" gives "a.b".
        const ReadResult result = read_text_table(data, QFileInfo(path).completeBaseName(),
                                                  separator_for(path), book.get());
        *error = result.error;
        *message = result.message;
        return result.error == OpenError::None ? std::move(book) : nullptr;
    }
    return Workbook::open_bytes(data, error, message, scope);
}

} // namespace

std::unique_ptr<Workbook> Workbook::open(const QString& path, OpenError* error, QString* message,
                                         const ReadScope& scope) {
    // Null result pointers are pointed at locals, so the code below can always write through them.
    OpenError dummy_error;
    QString dummy_message;
    if (!error) error = &dummy_error;
    if (!message) message = &dummy_message;
    QFileInfo info(path);
    // A directory is reported as not found.
    if (!info.exists() || info.isDir()) {
        *error = OpenError::NotFound;
        *message = QStringLiteral("no such file: %1").arg(path);
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = OpenError::Io;
        *message = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    // Mapped rather than copied: the readers look at the bytes in place, and a large
    // workbook opened to list its sheets costs no copy of the file.
    if (const qint64 size = file.size(); size > 0) {
        // fromRawData wraps the mapped bytes without copying them.
        if (uchar* mapped = file.map(0, size)) {
            const QByteArray view =
                QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size));
            return open_file_bytes(path, view, error, message, scope);
        }
    }
    // Reached for an empty file or when mapping fails. An empty .csv then opens with one empty
    // sheet; any other empty file fails as not a workbook.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = OpenError::Io;
        *message = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    return open_file_bytes(path, data, error, message, scope);
}

std::unique_ptr<Workbook> Workbook::open_bytes(const QByteArray& data, OpenError* error,
                                               QString* message, const ReadScope& scope) {
    OpenError dummy_error;
    QString dummy_message;
    if (!error) error = &dummy_error;
    if (!message) message = &dummy_message;
    *error = OpenError::None;
    message->clear();
    auto book = std::make_unique<Workbook>();
    ReadResult result;
    if (CompoundFile::has_signature(data)) {
        // A workbook saved with a password to open is a compound file too.
        const auto encrypted = read_encrypted_package(data, book.get(), scope);
        result = encrypted ? *encrypted : read_xls(data, book.get(), scope);
    } else if (data.startsWith("PK\x03\x04") || data.startsWith("PK\x05\x06")) {
        result =
            looks_like_ods(data) ? read_ods(data, book.get()) : read_xlsx(data, book.get(), scope);
    } else if (looks_like_bare_biff(data)) {
        result = read_bare_biff(data, book.get(), scope);
    } else {
        result = {OpenError::NotWorkbook, QStringLiteral("not an Excel workbook")};
    }
    // On failure the partly filled book is dropped and only the error and message are returned.
    if (result.error != OpenError::None) {
        *error = result.error;
        *message = result.message;
        return nullptr;
    }
    return book;
}

} // namespace vx::wb
