#include "xlsx_reader.h"

#include "number_format.h"
#include "xml_stream.h"
#include "zip_archive.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace vx::wb {

namespace {

constexpr qsizetype kMaxPartSize = qsizetype(1) << 30;

// The spreadsheet namespace of transitional and of strict Office Open XML.
bool is_main_namespace(std::string_view ns) {
    return ns == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           ns == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

QString utf8(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

struct Relationship {
    QString type;
    QString target;
};

QString folder_of(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// A relationship target made into a member name: absolute targets start at the package
// root, relative ones at the folder of the part that names them.
QString resolve(const QString& base_folder, const QString& target) {
    QString path = target.startsWith(u'/') ? target.mid(1) : base_folder + target;
    QStringList out;
    for (const QString& part : path.split(u'/')) {
        if (part == u"..") {
            if (!out.isEmpty()) out.removeLast();
        } else if (!part.isEmpty() && part != u".") {
            out << part;
        }
    }
    return out.join(u'/');
}

QString rels_path_of(const QString& part) {
    return folder_of(part) + QStringLiteral("_rels/") + part.mid(folder_of(part).size()) +
           QStringLiteral(".rels");
}

// Streams one part of the package through `handler`. Empty on success (also when the
// handler stopped early), else why the part cannot be read.
QString parse_part(const ZipArchive& zip, const QString& path, XmlHandler* handler,
                   XmlStream::Namespaces namespaces = XmlStream::Namespaces::Resolve) {
    XmlStream xml(handler, namespaces);
    QString error;
    const bool read = zip.stream(
        path, kMaxPartSize,
        [&](const char* data, qsizetype size, bool last) { return xml.feed(data, size, last); },
        &error);
    if (!read) return error;
    if (!xml.error().isEmpty()) return QStringLiteral("%1: %2").arg(path, xml.error());
    return {};
}

class RelationshipsHandler : public XmlHandler {
public:
    QHash<QString, Relationship> rels;
    void start(std::string_view, std::string_view local, const char** attrs) override {
        if (local != "Relationship") return;
        rels.insert(utf8(attribute(attrs, "Id")),
                    {utf8(attribute(attrs, "Type")), utf8(attribute(attrs, "Target"))});
    }
};

// Text as Excel stores it: characters it cannot put in XML are written _xHHHH_.
QString decode_escapes(QString s) {
    qsizetype at = s.indexOf(u"_x");
    while (at >= 0) {
        bool ok = false;
        if (at + 7 <= s.size() && s[at + 6] == u'_') {
            const uint code = QStringView(s).mid(at + 2, 4).toUInt(&ok, 16);
            if (ok) s.replace(at, 7, QChar(char16_t(code)));
        }
        at = s.indexOf(u"_x", at + 1);
    }
    return s;
}

QString item_text(const std::string& s) {
    QString q = QString::fromUtf8(s.data(), qsizetype(s.size()));
    return q.contains(u"_x") ? decode_escapes(std::move(q)) : q;
}

// Collects the text of an <si> or <is>: every <t>, phonetic runs (<rPh>) left out.
struct StringItem {
    std::string text;
    bool in_t = false;
    int phonetic = 0;
    void start(std::string_view local) {
        if (local == "rPh")
            ++phonetic;
        else if (local == "t" && phonetic == 0)
            in_t = true;
    }
    void end(std::string_view local) {
        if (local == "rPh" && phonetic > 0)
            --phonetic;
        else if (local == "t")
            in_t = false;
    }
};

// The shared strings, all of them or the first `wanted`.
class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(std::vector<QString>* out, qsizetype wanted)
        : out_(out), wanted_(wanted) {}
    void start(std::string_view, std::string_view local, const char**) override {
        if (local == "si") {
            in_si_ = true;
            item_ = {};
        } else if (in_si_) {
            item_.start(local);
        }
    }
    void end(std::string_view, std::string_view local) override {
        if (local == "si") {
            in_si_ = false;
            out_->push_back(item_text(item_.text));
            if (wanted_ >= 0 && qsizetype(out_->size()) >= wanted_) stop_parsing();
        } else if (in_si_) {
            item_.end(local);
        }
    }
    bool wants_text() const override { return in_si_ && item_.in_t; }
    void text(const char* s, int len) override { item_.text.append(s, size_t(len)); }

private:
    std::vector<QString>* out_;
    qsizetype wanted_;
    bool in_si_ = false;
    StringItem item_;
};

struct CellStyle {
    FormatKind kind = FormatKind::Number;
    QString code; // for elapsed times
};

class StylesHandler : public XmlHandler {
public:
    std::vector<CellStyle> styles() const {
        std::vector<CellStyle> out(xf_formats_.size());
        for (size_t i = 0; i < xf_formats_.size(); ++i) {
            const int id = xf_formats_[i];
            auto it = formats_.constFind(id);
            if (it != formats_.cend()) {
                out[i] = {format_kind(*it), *it};
            } else {
                out[i] = {builtin_format_kind(id), QStringLiteral("[h]:mm:ss")};
            }
        }
        return out;
    }
    void start(std::string_view, std::string_view local, const char** attrs) override {
        if (local == "numFmt") {
            formats_.insert(number(attribute(attrs, "numFmtId")),
                            utf8(attribute(attrs, "formatCode")));
        } else if (local == "cellXfs") {
            in_cell_xfs_ = true;
        } else if (in_cell_xfs_ && local == "xf") {
            xf_formats_.push_back(number(attribute(attrs, "numFmtId")));
        }
    }
    void end(std::string_view, std::string_view local) override {
        if (local == "cellXfs") in_cell_xfs_ = false;
    }

private:
    static int number(const char* s) {
        int v = 0;
        if (s) std::from_chars(s, s + std::strlen(s), v);
        return v;
    }
    QHash<int, QString> formats_;
    std::vector<int> xf_formats_;
    bool in_cell_xfs_ = false;
};

// The workbook part: the date system and the sheets. Only the workbook's own elements
// count: children of the root in the spreadsheet namespace, and the <sheet> entries of
// its <sheets>. Extensions may carry elements of the same local names.
class WorkbookHandler : public XmlHandler {
public:
    struct SheetEntry {
        QString name;
        QString rel_id;
    };
    bool date1904 = false;
    std::vector<SheetEntry> sheets;

    void start(std::string_view ns, std::string_view local, const char** attrs) override {
        ++depth_;
        const bool main = is_main_namespace(ns);
        if (depth_ == 2 && main && local == "workbookPr") {
            const std::string_view v = value(attribute(attrs, "date1904"));
            date1904 = v == "1" || v == "true";
        } else if (depth_ == 2 && main && local == "sheets") {
            sheets_depth_ = depth_;
        } else if (depth_ == 3 && sheets_depth_ == 2 && main && local == "sheet") {
            QString id;
            for (const char** a = attrs; a && a[0]; a += 2)
                if (local_name(a[0]) == "id") id = utf8(a[1]);
            sheets.push_back({utf8(attribute(attrs, "name")), id});
        }
    }
    void end(std::string_view, std::string_view) override {
        if (depth_ == sheets_depth_) sheets_depth_ = 0;
        --depth_;
    }

private:
    static std::string_view value(const char* s) {
        return s ? std::string_view(s) : std::string_view();
    }
    int depth_ = 0;
    int sheets_depth_ = 0;
};

// "B12" as a 0-based (row, column); false for anything else.
bool parse_reference(std::string_view ref, int* row, int* col) {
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
    if (c == 0 || i == digits_at || i != ref.size() || r == 0) return false;
    *row = int(r - 1);
    *col = int(c - 1);
    return true;
}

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
        return vx::Value::datetime({1899, 12, 30, t.hour(), t.minute(), t.second(), t.msec()});
    }
    const QDate d = dt.date();
    const QTime t = dt.time();
    return vx::Value::datetime(
        {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
}

struct Styles {
    std::vector<CellStyle> cells;
    bool date1904 = false;

    vx::Value number(double v, int style) const {
        if (!std::isfinite(v))
            return vx::Value::text(error_text(0x24)); // "inf", "nan": no Excel number
        if (style >= 0 && size_t(style) < cells.size()) {
            const CellStyle& cs = cells[size_t(style)];
            if (cs.kind == FormatKind::DateTime) {
                if (auto dt = excel_serial_to_datetime(v, date1904))
                    return vx::Value::datetime(*dt);
            } else if (cs.kind == FormatKind::Elapsed) {
                if (auto shown = elapsed_text(v, cs.code)) return vx::Value::text(*shown);
            }
        }
        return vx::Value::real(v);
    }
};

// A shared-string cell whose strings are not read yet.
struct PendingString {
    Sheet* sheet;
    int row;
    int column;
    qsizetype index;
};

// One worksheet part: the size it states and the cells of its first `row_limit` rows
// (-1: all; 0: none, and then only its size is wanted).
class SheetHandler : public XmlHandler {
public:
    SheetHandler(Sheet* sheet, const Styles& styles, const std::vector<QString>* sst,
                 std::vector<PendingString>* pending, int row_limit, qsizetype* total_cells)
        : sheet_(sheet), styles_(styles), sst_(sst), pending_(pending), row_limit_(row_limit),
          total_cells_(total_cells) {}

    QString error;
    bool stated = false;
    int stated_rows = 0;
    int stated_columns = 0;
    int counted_rows = 0;
    int counted_columns = 0;

    void start(std::string_view, std::string_view local, const char** attrs) override {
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
            row_ = ok ? n - 1 : row_ + 1;
            column_ = -1;
            if (row_limit_ > 0 && row_ >= row_limit_) halt(); // rows come in order
        } else if (local == "dimension") {
            // "A1:J500000", or "A1" alone for a sheet of one cell or none.
            const char* ref = attribute(attrs, "ref");
            std::string_view last = ref ? std::string_view(ref) : std::string_view();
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
        for (const char** a = attrs; a[0]; a += 2) {
            const std::string_view name = local_name(a[0]);
            if (name == "r")
                ref = a[1];
            else if (name == "t")
                t = a[1];
            else if (name == "s")
                s = a[1];
        }
        int r = row_ < 0 ? 0 : row_, c = column_ + 1;
        if (ref && *ref && !parse_reference(ref, &r, &c)) {
            skip_ = true; // outside the sheet's grid
        } else {
            skip_ = false;
            column_ = c;
            if (row_ < 0) row_ = r;
        }
        cell_row_ = r;
        cell_column_ = c;
        in_cell_ = true;
        has_value_ = has_inline_ = false;
        value_.clear();
        type_.assign(t ? t : ""); // attrs die with the callback
        style_ = 0;
        if (s) std::from_chars(s, s + std::strlen(s), style_);
    }

    void finish_cell() {
        if (skip_) return;
        if (row_limit_ >= 0 && cell_row_ >= row_limit_) {
            if (row_limit_ == 0) count(cell_row_, cell_column_);
            return;
        }
        const std::string_view type = type_;
        vx::Value value;
        if (type == "inlineStr") {
            if (has_inline_) value = vx::Value::text(item_text(item_.text));
        } else if (!has_value_) {
            // a formula without a cached value, or a styled empty cell
        } else if (type == "s") {
            const std::string_view v = trimmed(value_);
            qsizetype i = -1;
            if (std::from_chars(v.data(), v.data() + v.size(), i).ec != std::errc() || v.empty())
                i = -1;
            if (sst_) {
                value = vx::Value::text(i >= 0 && size_t(i) < sst_->size() ? (*sst_)[size_t(i)]
                                                                           : QString());
            } else {
                value = vx::Value::text(QString());
                if (i >= 0) pending_->push_back({sheet_, cell_row_, cell_column_, i});
            }
        } else if (type == "str") {
            value = vx::Value::text(item_text(value_));
        } else if (type == "b") {
            const std::string_view v = trimmed(value_);
            value = vx::Value::boolean(v == "1" || v == "true");
        } else if (type == "e") {
            value = vx::Value::text(QString::fromUtf8(value_.data(), qsizetype(value_.size())));
        } else if (type == "d") {
            value = iso_date_value(
                QString::fromUtf8(trimmed(value_).data(), qsizetype(trimmed(value_).size())));
        } else {
            const std::string_view v = trimmed(value_);
            double d = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            value =
                !v.empty() && ec == std::errc() && end == v.data() + v.size()
                    ? styles_.number(d, style_)
                    : vx::Value::text(QString::fromUtf8(value_.data(), qsizetype(value_.size())));
        }
        if (value.is_null()) return;
        if (row_limit_ == 0) {
            count(cell_row_, cell_column_);
            return;
        }
        if (++*total_cells_ > kMaxCells) {
            error = QStringLiteral("the workbook has too many cells to read");
            halt();
            return;
        }
        sheet_->set_cell(cell_row_, cell_column_, std::move(value));
    }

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

    int row_ = -1;
    int column_ = -1;
    bool in_cell_ = false;
    bool skip_ = false;
    int cell_row_ = 0;
    int cell_column_ = 0;
    std::string type_;
    int style_ = 0;
    bool collecting_ = false;
    bool has_value_ = false;
    std::string value_;
    bool in_is_ = false;
    bool has_inline_ = false;
    StringItem item_;
};

ReadResult damaged(const QString& why) {
    return {OpenError::Damaged, QStringLiteral("damaged .xlsx file: %1").arg(why)};
}

} // namespace

ReadResult read_xlsx(const QByteArray& file, Workbook* book, const ReadScope& scope) {
    ZipArchive zip;
    QString message;
    if (!zip.parse(file, &message)) return damaged(message);

    QString workbook_path = QStringLiteral("xl/workbook.xml");
    if (zip.contains(QStringLiteral("_rels/.rels"))) {
        RelationshipsHandler rels;
        if (QString e = parse_part(zip, QStringLiteral("_rels/.rels"), &rels); !e.isEmpty())
            return damaged(e);
        for (const Relationship& r : rels.rels)
            if (r.type.endsWith(u"/officeDocument")) workbook_path = resolve({}, r.target);
    }
    if (workbook_path.endsWith(QLatin1StringView(".bin")) ||
        zip.contains(QStringLiteral("xl/workbook.bin"))) {
        return {OpenError::NotWorkbook,
                QStringLiteral(
                    "Excel binary workbooks (.xlsb) cannot be read; save it as .xlsx or .xls")};
    }
    if (!zip.contains(workbook_path)) {
        return {
            OpenError::NotWorkbook,
            QStringLiteral("the archive holds no workbook (it may be another Office document)")};
    }
    WorkbookHandler wb;
    if (QString e = parse_part(zip, workbook_path, &wb); !e.isEmpty()) return damaged(e);
    const QString base = folder_of(workbook_path);
    RelationshipsHandler rels;
    if (zip.contains(rels_path_of(workbook_path))) {
        if (QString e = parse_part(zip, rels_path_of(workbook_path), &rels); !e.isEmpty())
            return damaged(e);
    }

    struct SheetRef {
        QString name;
        QString path;
    };
    std::vector<SheetRef> refs;
    for (const WorkbookHandler::SheetEntry& s : wb.sheets) {
        const auto rel = rels.rels.constFind(s.rel_id);
        if (rel == rels.rels.cend()) {
            return {OpenError::Damaged,
                    QStringLiteral("the sheet \"%1\" has no part in the archive").arg(s.name)};
        }
        if (!rel->type.endsWith(u"/worksheet")) continue; // charts, dialogs, macros
        refs.push_back({s.name, resolve(base, rel->target)});
    }

    Styles styles;
    styles.date1904 = wb.date1904;
    QString sst_path = base + QStringLiteral("sharedStrings.xml");
    QString styles_path = base + QStringLiteral("styles.xml");
    for (const Relationship& r : rels.rels) {
        if (r.type.endsWith(u"/sharedStrings")) sst_path = resolve(base, r.target);
        if (r.type.endsWith(u"/styles")) styles_path = resolve(base, r.target);
    }
    if (zip.contains(styles_path)) {
        StylesHandler h;
        if (QString e = parse_part(zip, styles_path, &h); !e.isEmpty()) return damaged(e);
        styles.cells = h.styles();
    }

    // Every cell of a sheet read whole may name any shared string: those are read first.
    // Reading a few rows (the header) needs only the strings they name, read afterwards.
    const bool any_cells = scope.rows != 0;
    const bool read_all_strings = any_cells && scope.rows < 0 && zip.contains(sst_path);
    std::vector<QString> sst;
    if (read_all_strings) {
        SharedStringsHandler h(&sst, -1);
        if (QString e = parse_part(zip, sst_path, &h, XmlStream::Namespaces::Ignore); !e.isEmpty())
            return damaged(e);
    }

    std::vector<PendingString> pending;
    qsizetype total_cells = 0;
    QSet<QString> parts;
    for (int index = 0; index < int(refs.size()); ++index) {
        const SheetRef& ref = refs[size_t(index)];
        // Excel gives every sheet a part of its own; a part read twice is damage, and
        // reading it once per reference could be made to take forever.
        if (parts.contains(ref.path))
            return damaged(QStringLiteral("two sheets share %1").arg(ref.path));
        parts.insert(ref.path);
        Sheet& sheet = book->add_sheet(ref.name);
        const bool wanted = scope.sheet < 0 || scope.sheet == index;
        const int limit = wanted ? scope.rows : 0;
        SheetHandler h(&sheet, styles, read_all_strings ? &sst : nullptr, &pending, limit,
                       &total_cells);
        if (QString e = parse_part(zip, ref.path, &h, XmlStream::Namespaces::Ignore); !e.isEmpty())
            return damaged(e);
        if (!h.error.isEmpty()) return {OpenError::Damaged, h.error};
        if (limit >= 0) {
            sheet.set_stated_size(h.stated ? h.stated_rows : h.counted_rows,
                                  h.stated ? h.stated_columns : h.counted_columns);
        }
    }

    if (!pending.empty() && zip.contains(sst_path)) {
        qsizetype wanted = 0;
        for (const PendingString& p : pending)
            wanted = std::max(wanted, p.index + 1);
        SharedStringsHandler h(&sst, wanted);
        if (QString e = parse_part(zip, sst_path, &h, XmlStream::Namespaces::Ignore); !e.isEmpty())
            return damaged(e);
        for (const PendingString& p : pending)
            if (size_t(p.index) < sst.size())
                p.sheet->set_cell(p.row, p.column, vx::Value::text(sst[size_t(p.index)]));
    }
    return {};
}

} // namespace vx::wb
