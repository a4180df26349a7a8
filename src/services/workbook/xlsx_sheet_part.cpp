/*
 * Reads one worksheet XML part and turns its cells into vx::Values in a Sheet, or, when only the
 * size is wanted, notes the stated <dimension> or the span of the cells seen. read_sheet_part runs
 * SheetHandler over the part through parse_part with namespaces ignored, so elements match by
 * local name alone. SheetHandler tracks the current row and column, so a cell without r="" takes
 * the next position. It stops the parse early once the wanted rows are passed, at </sheetData>, or
 * at the dimension when no cells are wanted. Shared-string cells are looked up in the strings
 * given, or queued in pending to be filled later.
 */
#include "xlsx_sheet_part.h"

#include "reader_result.h"
#include "xlsx_shared_strings.h"

#include <QDateTime>

#include <charconv>
#include <cstring>
#include <string>

namespace vx::wb::xlsx {

namespace {

// "B12" as a 0-based (row, column); false for anything else.
bool parse_reference(std::string_view ref, int* row, int* col) {
    // Letters build a base-26 column with A=1…Z=26 and digits a 1-based row; "B12" gives c=2,
    // r=12, so row 11 and column 1, while "AB" is 1*26+2=28. Lowercase is folded by clearing bit
    // 0x20. The per-step checks against kMaxColumns and kMaxRows keep c and r from growing without
    // bound on long input.
    size_t i = 0;
    qint64 c = 0, r = 0;
    while (i < ref.size() &&
           ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        c = c * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        if (c > kMaxColumns) return false;
        ++i;
    }
    const size_t digits_at = i;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = r * 10 + (ref[i] - '0');
        if (r > kMaxRows) return false;
        ++i;
    }
    // This rejects a reference with no letters, no digits, anything after the digits, or row 0, as
    // in "A0".
    if (c == 0 || i == digits_at || i != ref.size() || r == 0) return false;
    *row = int(r - 1);
    *col = int(c - 1);
    return true;
}

// This strips XML whitespace from both ends, because std::from_chars would fail on a leading space
// or newline in <v> text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

vx::Value iso_date_value(const QString& text) {
    // <c t="d"> holds an ISO 8601 date, time or both.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    if (!dt.isValid()) {
        const QTime t = QTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid()) return vx::Value::text(text);
        // A bare time is set on 1899-12-30 to give it a date.
        return vx::Value::datetime({1899, 12, 30, t.hour(), t.minute(), t.second(), t.msec()});
    }
    const QDate d = dt.date();
    const QTime t = dt.time();
    return vx::Value::datetime(
        {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
}

// What a cell's t="" says it holds. Any other value is read as a number.
enum class CellType { Number, SharedString, InlineString, FormulaString, Boolean, Error, IsoDate };

CellType cell_type(const char* t) {
    // A cell with no t attribute holds a number.
    if (!t) return CellType::Number;
    const std::string_view v(t);
    if (v == "s") return CellType::SharedString;
    if (v == "inlineStr") return CellType::InlineString;
    if (v == "str") return CellType::FormulaString;
    if (v == "b") return CellType::Boolean;
    if (v == "e") return CellType::Error;
    if (v == "d") return CellType::IsoDate;
    return CellType::Number;
}

// The size the part states, and its cells as far as the pass asks (see SheetPass).
class SheetHandler : public XmlHandler {
public:
    // pass.styles is dereferenced here, so it must be set. total_cells is used on every stored
    // cell, and pending is used when strings is null.
    SheetHandler(Sheet* sheet, const SheetPass& pass)
        : sheet_(sheet), styles_(*pass.styles), sst_(pass.strings), pending_(pass.pending),
          row_limit_(pass.row_limit), total_cells_(pass.total_cells) {}

    // error is set only when the workbook's cell cap is exceeded. The stated_* values come from
    // <dimension>, and the counted_* values are the extent of cells seen in a size-only pass.
    QString error;
    bool stated = false;
    int stated_rows = 0;
    int stated_columns = 0;
    int counted_rows = 0;
    int counted_columns = 0;

    void start(std::string_view, std::string_view local, const char** attrs) override {
        // Inside a cell, only <v>, <is> and the rich-text children of <is> matter; other children
        // such as a formula are ignored.
        if (in_cell_) {
            if (local == "v") {
                collecting_ = true;
                value_.clear();
            } else if (local == "is") {
                in_is_ = true;
                item_ = {};
            } else if (in_is_) {
                item_.start(local);
            }
            return;
        }
        if (local == "c") {
            start_cell(attrs);
        } else if (local == "row") {
            const char* r = attribute(attrs, "r");
            int n = 0;
            const bool ok = r && std::from_chars(r, r + std::strlen(r), n).ec == std::errc() &&
                            n >= 1 && n <= kMaxRows;
            // A row with a missing or bad r takes the row after the previous one, and row_ starts
            // at -1, so the first such row is 0. column_ is reset so the first cell without r
            // lands in column 0.
            row_ = ok ? n - 1 : row_ + 1;
            column_ = -1;
            // With rows ascending, the first row at or past a positive limit means no wanted cell
            // follows.
            if (row_limit_ > 0 && row_ >= row_limit_) halt(); // rows come in order
        } else if (local == "dimension") {
            // "A1:J500000", or "A1" alone for a sheet of one cell or none.
            const char* ref = attribute(attrs, "ref");
            std::string_view last = ref ? std::string_view(ref) : std::string_view();
            // The size comes from the reference after the colon: "A1:J500000" gives 500000 rows
            // and 10 columns. A size-only pass with a dimension needs nothing more, and without
            // one it goes on counting cells.
            if (const size_t colon = last.find(':'); colon != std::string_view::npos)
                last = last.substr(colon + 1);
            int r = 0, c = 0;
            if (parse_reference(last, &r, &c)) {
                stated = true;
                stated_rows = r + 1;
                stated_columns = c + 1;
                if (row_limit_ == 0) halt();
            }
        }
    }

    void end(std::string_view, std::string_view local) override {
        if (!in_cell_) {
            if (local == "sheetData") halt(); // what follows holds no cells
            return;
        }
        if (local == "v") {
            collecting_ = false;
            has_value_ = true;
        } else if (local == "is") {
            in_is_ = false;
            has_inline_ = true;
        } else if (in_is_) {
            item_.end(local);
        } else if (local == "c") {
            in_cell_ = false;
            finish_cell();
        }
    }

    // Text is gathered only inside <v> or inside an inline string's text element. Otherwise the
    // scanner skips decoding it.
    bool wants_text() const override { return collecting_ || (in_is_ && item_.in_t); }
    void text(const char* s, int len) override {
        (collecting_ ? value_ : item_.text).append(s, size_t(len));
    }

private:
    void halt() { stop_parsing(); }

    void start_cell(const char** attrs) {
        const char* ref = nullptr;
        const char* t = nullptr;
        const char* s = nullptr;
        // Attribute names are compared by local name, so prefixed forms match too.
        for (const char** a = attrs; a[0]; a += 2) {
            const std::string_view name = local_name(a[0]);
            if (name == "r")
                ref = a[1];
            else if (name == "t")
                t = a[1];
            else if (name == "s")
                s = a[1];
        }
        // The default position is the current row (0 before any <row>) and the column after the
        // previous cell. A cell whose r does not parse is marked skipped and leaves column_
        // unchanged.
        int r = row_ < 0 ? 0 : row_, c = column_ + 1;
        if (ref && *ref && !parse_reference(ref, &r, &c)) {
            skip_ = true; // outside the sheet's grid
        } else {
            skip_ = false;
            column_ = c;
            // A cell before any <row> sets the row from its own reference.
            if (row_ < 0) row_ = r;
        }
        cell_row_ = r;
        cell_column_ = c;
        in_cell_ = true;
        has_value_ = has_inline_ = false;
        value_.clear();
        type_ = cell_type(t);
        style_ = 0;
        // A missing or unparsable s leaves style 0.
        if (s) std::from_chars(s, s + std::strlen(s), style_);
    }

    void finish_cell() {
        if (skip_) return;
        // A limit of -1 never enters this branch. With limit 0, every cell that is not skipped
        // counts toward the size, empty or not. With a positive limit, cells past it are dropped.
        if (row_limit_ >= 0 && cell_row_ >= row_limit_) {
            if (row_limit_ == 0) count(cell_row_, cell_column_);
            return;
        }
        vx::Value value;
        if (type_ == CellType::InlineString) {
            if (has_inline_) value = vx::Value::text(item_text(item_.text));
        } else if (!has_value_) {
            // a formula without a cached value, or a styled empty cell
        } else if (type_ == CellType::SharedString) {
            const std::string_view v = trimmed(value_);
            // An index that is empty or does not parse becomes -1. With strings present, this and
            // an index past the end both give empty text.
            qsizetype i = -1;
            if (std::from_chars(v.data(), v.data() + v.size(), i).ec != std::errc() || v.empty())
                i = -1;
            if (sst_) {
                value = vx::Value::text(i >= 0 && size_t(i) < sst_->size() ? (*sst_)[size_t(i)]
                                                                           : QString());
            } else {
                // Without strings, the cell is set empty now and queued with its position, so it
                // can be filled once the shared strings are read.
                value = vx::Value::text(QString());
                if (i >= 0) pending_->push_back({sheet_, cell_row_, cell_column_, i});
            }
        } else if (type_ == CellType::FormulaString) {
            value = vx::Value::text(item_text(value_));
        } else if (type_ == CellType::Boolean) {
            const std::string_view v = trimmed(value_);
            // Only "1" or "true" reads as true; any other text is false.
            value = vx::Value::boolean(v == "1" || v == "true");
        } else if (type_ == CellType::Error) {
            // An error cell keeps its code as text.
            value = vx::Value::text(QString::fromUtf8(value_.data(), qsizetype(value_.size())));
        } else if (type_ == CellType::IsoDate) {
            value = iso_date_value(
                QString::fromUtf8(trimmed(value_).data(), qsizetype(trimmed(value_).size())));
        } else {
            // The whole trimmed text must parse as a double, so "12abc" or empty text is kept as
            // raw text. A parsed number goes through styles_.number, which can turn it into a date
            // or an elapsed time.
            const std::string_view v = trimmed(value_);
            double d = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            value =
                !v.empty() && ec == std::errc() && end == v.data() + v.size()
                    ? styles_.number(d, style_)
                    : vx::Value::text(QString::fromUtf8(value_.data(), qsizetype(value_.size())));
        }
        // A null value, such as an inline-string cell without <is> or any cell without <v>, sets
        // no cell.
        if (value.is_null()) return;
        if (row_limit_ == 0) {
            count(cell_row_, cell_column_);
            return;
        }
        // The counter is shared across the workbook's sheets. The cell that would exceed kMaxCells
        // records the error and stops the parse instead of being stored.
        if (++*total_cells_ > kMaxCells) {
            error = QStringLiteral("the workbook has too many cells to read");
            halt();
            return;
        }
        sheet_->set_cell(cell_row_, cell_column_, std::move(value));
    }

    // This records a 1-based extent: a cell at row 4, column 2 makes the size at least 5 rows by 3
    // columns.
    void count(int row, int column) {
        counted_rows = std::max(counted_rows, row + 1);
        counted_columns = std::max(counted_columns, column + 1);
    }

    Sheet* sheet_;
    const Styles& styles_;
    const std::vector<QString>* sst_;
    std::vector<PendingString>* pending_;
    int row_limit_;
    qsizetype* total_cells_;

    // row_ is -1 until a <row> or a referenced cell sets it.
    int row_ = -1;
    int column_ = -1;
    bool in_cell_ = false;
    bool skip_ = false;
    int cell_row_ = 0;
    int cell_column_ = 0;
    CellType type_ = CellType::Number;
    int style_ = 0;
    bool collecting_ = false;
    bool has_value_ = false;
    std::string value_;
    bool in_is_ = false;
    bool has_inline_ = false;
    StringItem item_;
};

} // namespace

SheetPartError read_sheet_part(const ZipArchive& zip, const QString& path, const SheetPass& pass,
                               Sheet* sheet, QString* message) {
    SheetHandler h(sheet, pass);
    // A parse failure is reported as Damaged before any handler error is looked at.
    if (QString e = parse_part(zip, path, &h, XmlStream::Namespaces::Ignore); !e.isEmpty()) {
        *message = e;
        return SheetPartError::Damaged;
    }
    if (!h.error.isEmpty()) {
        *message = h.error;
        return SheetPartError::TooManyCells;
    }
    // For a full read (-1), no stated size is set here.
    if (pass.row_limit >= 0) {
        sheet->set_stated_size(h.stated ? h.stated_rows : h.counted_rows,
                               h.stated ? h.stated_columns : h.counted_columns);
    }
    return SheetPartError::None;
}

} // namespace vx::wb::xlsx
