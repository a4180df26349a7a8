#include "xlsx_reader.h"

#include "number_format.h"
#include "zip_archive.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <vector>

namespace vx::wb {

namespace {

constexpr qsizetype kMaxPartSize = qsizetype(1) << 30;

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

QHash<QString, Relationship> read_relationships(const QByteArray& xml) {
    QHash<QString, Relationship> rels;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship") {
            const auto a = x.attributes();
            rels.insert(a.value(QLatin1StringView("Id")).toString(),
                        {a.value(QLatin1StringView("Type")).toString(),
                         a.value(QLatin1StringView("Target")).toString()});
        }
    }
    return rels;
}

// Text as Excel stores it: characters it cannot put in XML are written _xHHHH_.
QString decode_escapes(QString s) {
    qsizetype at = s.indexOf(u"_x");
    while (at >= 0) {
        bool ok = false;
        if (at + 7 <= s.size() && s[at + 6] == u'_') {
            const uint code = QStringView(s).mid(at + 2, 4).toUInt(&ok, 16);
            if (ok) {
                s.replace(at, 7, QChar(char16_t(code)));
            }
        }
        at = s.indexOf(u"_x", at + 1);
    }
    return s;
}

// The text of an <si> or <is>: every <t>, phonetic runs (<rPh>) left out.
QString read_string_item(QXmlStreamReader& x) {
    QString s;
    const QString end = x.name().toString();
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            if (x.name() == u"t") {
                s += x.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (x.name() == u"rPh") {
                x.skipCurrentElement();
            }
        } else if (tok == QXmlStreamReader::EndElement && x.name() == end) {
            break;
        }
    }
    return s.contains(u"_x") ? decode_escapes(s) : s;
}

std::vector<QString> read_shared_strings(const QByteArray& xml) {
    std::vector<QString> out;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si")
            out.push_back(read_string_item(x));
    }
    return out;
}

std::vector<bool> read_date_styles(const QByteArray& xml) {
    QHash<int, QString> formats;
    std::vector<int> xf_formats;
    QXmlStreamReader x(xml);
    bool in_cell_xfs = false;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            if (x.name() == u"numFmt") {
                formats.insert(x.attributes().value(QLatin1StringView("numFmtId")).toInt(),
                               x.attributes().value(QLatin1StringView("formatCode")).toString());
            } else if (x.name() == u"cellXfs") {
                in_cell_xfs = true;
            } else if (in_cell_xfs && x.name() == u"xf") {
                xf_formats.push_back(x.attributes().value(QLatin1StringView("numFmtId")).toInt());
            }
        } else if (tok == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
            in_cell_xfs = false;
        }
    }
    std::vector<bool> is_date(xf_formats.size());
    for (size_t i = 0; i < xf_formats.size(); ++i) {
        auto it = formats.constFind(xf_formats[i]);
        is_date[i] =
            it != formats.cend() ? is_date_format(*it) : is_builtin_date_format(xf_formats[i]);
    }
    return is_date;
}

// "B12" as a 0-based (row, column); false for anything else.
bool parse_reference(QStringView ref, int* row, int* col) {
    qsizetype i = 0;
    qint64 c = 0, r = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (c > kMaxColumns) return false;
        ++i;
    }
    const qsizetype digits_at = i;
    while (i < ref.size() && ref[i].isDigit() && ref[i].unicode() < 128) {
        r = r * 10 + (ref[i].unicode() - u'0');
        if (r > kMaxRows) return false;
        ++i;
    }
    if (c == 0 || i == digits_at || i != ref.size() || r == 0) return false;
    *row = int(r - 1);
    *col = int(c - 1);
    return true;
}

struct Styles {
    std::vector<bool> is_date;
    bool date1904 = false;
};

vx::Value number_value(double v, int style, const Styles& st) {
    if (!std::isfinite(v))
        return vx::Value::text(error_text(0x24)); // "inf", "nan": no Excel number
    if (style >= 0 && size_t(style) < st.is_date.size() && st.is_date[size_t(style)]) {
        if (auto dt = excel_serial_to_datetime(v, st.date1904)) return vx::Value::datetime(*dt);
    }
    return vx::Value::real(v);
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

ReadResult read_sheet(const QByteArray& xml, const std::vector<QString>& sst, const Styles& st,
                      Sheet& sheet, qsizetype* total_cells) {
    QXmlStreamReader x(xml);
    int row = -1;
    int col = -1;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok != QXmlStreamReader::StartElement) continue;
        const QStringView name = x.name();
        if (name == u"row") {
            bool ok = false;
            const int r = x.attributes().value(QLatin1StringView("r")).toInt(&ok);
            row = ok && r >= 1 && r <= kMaxRows ? r - 1 : row + 1;
            col = -1;
            continue;
        }
        if (name != u"c") continue;
        const auto a = x.attributes();
        int r = row < 0 ? 0 : row, c = col + 1;
        const QStringView ref = a.value(QLatin1StringView("r"));
        if (!ref.isEmpty() && !parse_reference(ref, &r, &c)) {
            x.skipCurrentElement(); // outside the sheet's grid
            continue;
        }
        col = c;
        if (row < 0) row = r;
        const QString type = a.value(QLatin1StringView("t")).toString();
        const int style =
            a.value(QLatin1StringView("s")).isEmpty() ? 0 : a.value(QLatin1StringView("s")).toInt();
        QString v;
        bool has_v = false;
        QString inline_text;
        bool has_inline = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == u"v") {
                    v = x.readElementText(QXmlStreamReader::IncludeChildElements);
                    has_v = true;
                } else if (x.name() == u"is") {
                    inline_text = read_string_item(x);
                    has_inline = true;
                } else {
                    x.skipCurrentElement();
                }
            } else if (t == QXmlStreamReader::EndElement && x.name() == u"c") {
                break;
            }
        }
        vx::Value value;
        if (type == u"inlineStr") {
            if (has_inline) value = vx::Value::text(inline_text);
        } else if (!has_v) {
            // a formula without a cached value, or a styled empty cell
        } else if (type == u"s") {
            bool ok = false;
            const qsizetype i = v.trimmed().toLongLong(&ok);
            value = vx::Value::text(ok && i >= 0 && size_t(i) < sst.size() ? sst[size_t(i)]
                                                                           : QString());
        } else if (type == u"str") {
            value = vx::Value::text(v.contains(u"_x") ? decode_escapes(v) : v);
        } else if (type == u"b") {
            value = vx::Value::boolean(v.trimmed() == u"1" || v.trimmed() == u"true");
        } else if (type == u"e") {
            value = vx::Value::text(v);
        } else if (type == u"d") {
            value = iso_date_value(v.trimmed());
        } else {
            bool ok = false;
            const double d = v.trimmed().toDouble(&ok);
            value = ok ? number_value(d, style, st) : vx::Value::text(v);
        }
        if (!value.is_null()) {
            if (++*total_cells > kMaxCells)
                return {OpenError::Damaged,
                        QStringLiteral("the workbook has too many cells to read")};
            sheet.set_cell(r, c, std::move(value));
        }
    }
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        return {
            OpenError::Damaged,
            QStringLiteral("the sheet \"%1\" is damaged: %2").arg(sheet.name(), x.errorString())};
    }
    if (x.hasError()) {
        return {OpenError::Damaged,
                QStringLiteral("the sheet \"%1\" is cut short").arg(sheet.name())};
    }
    return {};
}

} // namespace

ReadResult read_xlsx(const QByteArray& file, Workbook* book) {
    ZipArchive zip;
    QString message;
    if (!zip.parse(file, &message))
        return {OpenError::Damaged, QStringLiteral("damaged .xlsx file: %1").arg(message)};

    QString workbook_path = QStringLiteral("xl/workbook.xml");
    if (auto rels = zip.read(QStringLiteral("_rels/.rels"), kMaxPartSize, &message)) {
        for (const Relationship& r : read_relationships(*rels)) {
            if (r.type.endsWith(u"/officeDocument")) workbook_path = resolve({}, r.target);
        }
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
    const auto workbook_xml = zip.read(workbook_path, kMaxPartSize, &message);
    if (!workbook_xml)
        return {OpenError::Damaged, QStringLiteral("damaged .xlsx file: %1").arg(message)};
    const QString base = folder_of(workbook_path);
    QHash<QString, Relationship> rels;
    if (auto x = zip.read(rels_path_of(workbook_path), kMaxPartSize, &message))
        rels = read_relationships(*x);

    Styles styles;
    struct SheetRef {
        QString name;
        QString path;
    };
    std::vector<SheetRef> refs;
    {
        QXmlStreamReader x(*workbook_xml);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement) continue;
            const auto a = x.attributes();
            if (x.name() == u"workbookPr") {
                const auto v = a.value(QLatin1StringView("date1904"));
                styles.date1904 = v == u"1" || v == u"true";
            } else if (x.name() == u"sheet") {
                QString id;
                for (const QXmlStreamAttribute& attr : a)
                    if (attr.name() == u"id") id = attr.value().toString();
                const auto rel = rels.constFind(id);
                if (rel == rels.cend()) {
                    return {OpenError::Damaged,
                            QStringLiteral("the sheet \"%1\" has no part in the archive")
                                .arg(a.value(QLatin1StringView("name")))};
                }
                if (!rel->type.endsWith(u"/worksheet")) continue; // charts, dialogs, macros
                refs.push_back(
                    {a.value(QLatin1StringView("name")).toString(), resolve(base, rel->target)});
            }
        }
        if (x.hasError())
            return {OpenError::Damaged,
                    QStringLiteral("damaged .xlsx file: workbook.xml: %1").arg(x.errorString())};
    }

    QString sst_path = base + QStringLiteral("sharedStrings.xml");
    QString styles_path = base + QStringLiteral("styles.xml");
    for (const Relationship& r : rels) {
        if (r.type.endsWith(u"/sharedStrings")) sst_path = resolve(base, r.target);
        if (r.type.endsWith(u"/styles")) styles_path = resolve(base, r.target);
    }
    std::vector<QString> sst;
    if (zip.contains(sst_path)) {
        const auto xml = zip.read(sst_path, kMaxPartSize, &message);
        if (!xml)
            return {OpenError::Damaged, QStringLiteral("damaged .xlsx file: %1").arg(message)};
        sst = read_shared_strings(*xml);
    }
    if (zip.contains(styles_path)) {
        const auto xml = zip.read(styles_path, kMaxPartSize, &message);
        if (!xml)
            return {OpenError::Damaged, QStringLiteral("damaged .xlsx file: %1").arg(message)};
        styles.is_date = read_date_styles(*xml);
    }
    qsizetype total_cells = 0;
    QSet<QString> parts;
    for (const SheetRef& ref : refs) {
        // Excel gives every sheet a part of its own; a part read twice is damage, and
        // reading it once per reference could be made to take forever.
        if (parts.contains(ref.path)) {
            return {OpenError::Damaged,
                    QStringLiteral("damaged .xlsx file: two sheets share %1").arg(ref.path)};
        }
        parts.insert(ref.path);
        const auto xml = zip.read(ref.path, kMaxPartSize, &message);
        if (!xml)
            return {OpenError::Damaged, QStringLiteral("damaged .xlsx file: %1").arg(message)};
        Sheet& sheet = book->add_sheet(ref.name);
        if (ReadResult res = read_sheet(*xml, sst, styles, sheet, &total_cells);
            res.error != OpenError::None)
            return res;
    }
    return {};
}

} // namespace vx::wb
