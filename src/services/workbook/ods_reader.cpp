#include "ods_reader.h"

#include "zip_archive.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx::wb {

namespace {

constexpr qsizetype kMaxPartSize = qsizetype(1) << 30;
constexpr int kMaxSpaces = 65536; // one <text:s text:c="..."> run
constexpr int kMaxNesting = 64;   // spans within spans; deeper text is left out

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

bool is(const QXmlStreamReader& x, const QString& ns, QLatin1StringView name) {
    return x.namespaceUri() == ns && x.name() == name;
}

// A repeat count: 1 when absent or nonsense, never above `cap`.
qint64 repeat_count(const QXmlStreamAttributes& a, QLatin1StringView name, qint64 cap) {
    bool ok = false;
    const qint64 n = a.value(kTableNs, name).toLongLong(&ok);
    if (!ok || n < 1) return 1;
    return std::min(n, cap);
}

// "2024-03-01", "2024-03-01T08:30:00" or with fractional seconds; a zone suffix is
// ignored, as the cell shows the time as written.
std::optional<vx::DateTime> parse_date(const QString& s) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(-?\d{1,4})-(\d{1,2})-(\d{1,2})(?:T(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d+))?)?)?)"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return std::nullopt;
    vx::DateTime d;
    d.year = m.captured(1).toInt();
    d.month = m.captured(2).toInt();
    d.day = m.captured(3).toInt();
    d.hour = m.captured(4).toInt();
    d.minute = m.captured(5).toInt();
    d.second = m.captured(6).toInt();
    d.msec = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    if (d.year < 100 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 ||
        d.minute > 59 || d.second > 59)
        return std::nullopt;
    return d;
}

// An ISO 8601 duration such as "PT13H05M20S" or "-P1DT2H": the time of day as a date-time
// on day 0, more than a day running on into the following days, as the cell's serial does.
std::optional<vx::DateTime> parse_time(const QString& s) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(-)?P(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:[.,]\d+)?)S)?)?$)"));
    const auto m = re.match(s);
    if (!m.hasMatch() || s.endsWith(u'T') || s.endsWith(u'P')) return std::nullopt;
    const double seconds = m.captured(2).toDouble() * 86400 + m.captured(3).toDouble() * 3600 +
                           m.captured(4).toDouble() * 60 +
                           QString(m.captured(5)).replace(u',', u'.').toDouble();
    if (!std::isfinite(seconds) || seconds > 86400.0 * 2958465) return std::nullopt;
    const double serial = (m.captured(1).isEmpty() ? 1 : -1) * seconds / 86400.0;
    return vx::serial_to_datetime(serial);
}

class ContentReader {
public:
    ContentReader(const QByteArray& xml, Workbook* book) : x_(xml), book_(book) {}

    ReadResult run() {
        bool in_spreadsheet = false;
        while (!x_.atEnd()) {
            const auto token = x_.readNext();
            if (token == QXmlStreamReader::DTD)
                return damaged(QStringLiteral("内容中带有文档类型定义"));
            if (token != QXmlStreamReader::StartElement) continue;
            if (is(x_, kOfficeNs, QLatin1StringView("spreadsheet"))) {
                in_spreadsheet = true;
            } else if (in_spreadsheet && is(x_, kTableNs, QLatin1StringView("table"))) {
                const QString name =
                    x_.attributes().value(kTableNs, QLatin1StringView("name")).toString();
                sheet_ = &book_->add_sheet(name);
                row_ = 0;
            } else if (sheet_ && is(x_, kTableNs, QLatin1StringView("table-row"))) {
                if (ReadResult r = read_row(); r.error != OpenError::None) return r;
            } else if (sheet_ && (is(x_, kOfficeNs, QLatin1StringView("forms")) ||
                                  is(x_, kTableNs, QLatin1StringView("shapes")))) {
                x_.skipCurrentElement();
            }
            if (cells_ > kMaxCells) return damaged(QStringLiteral("单元格过多"));
        }
        if (x_.hasError())
            return damaged(QStringLiteral("内容的 XML 有误：%1").arg(x_.errorString()));
        if (!in_spreadsheet)
            return {OpenError::NotWorkbook, QStringLiteral("文件不是 OpenDocument 电子表格")};
        return {};
    }

private:
    static ReadResult damaged(const QString& why) {
        return {OpenError::Damaged, QStringLiteral("OpenDocument 表格已损坏：%1").arg(why)};
    }

    // One <table:table-row>, its cells read once and then laid down as often as the row
    // repeats; empty repeats only move the row on.
    ReadResult read_row() {
        const qint64 repeat =
            repeat_count(x_.attributes(), QLatin1StringView("number-rows-repeated"), kMaxRows);
        std::vector<std::pair<int, vx::Value>> values;
        qint64 column = 0;
        while (x_.readNextStartElement()) {
            const bool cell = is(x_, kTableNs, QLatin1StringView("table-cell")) ||
                              is(x_, kTableNs, QLatin1StringView("covered-table-cell"));
            if (!cell) {
                x_.skipCurrentElement();
                continue;
            }
            const qint64 span = repeat_count(
                x_.attributes(), QLatin1StringView("number-columns-repeated"), kMaxColumns);
            vx::Value v = read_cell();
            if (!v.is_null()) {
                for (qint64 c = column; c < column + span && c < kMaxColumns; ++c)
                    values.emplace_back(int(c), v);
                if (qsizetype(values.size()) > kMaxCells)
                    return damaged(QStringLiteral("单元格过多"));
            }
            column = std::min<qint64>(column + span, kMaxColumns);
        }
        if (x_.hasError())
            return damaged(QStringLiteral("内容的 XML 有误：%1").arg(x_.errorString()));
        if (!values.empty()) {
            const qint64 rows = std::min<qint64>(repeat, kMaxRows - row_);
            if (rows > 0 && qint64(values.size()) * rows > kMaxCells - cells_)
                return damaged(QStringLiteral("单元格过多"));
            // A row written once hands its texts over, so the sheet stores them as its
            // own; a repeated row's texts stay shared and are stored once for all its rows.
            if (rows == 1) {
                for (auto& [c, v] : values)
                    sheet_->set_cell(int(row_), c, std::move(v));
            } else {
                for (qint64 r = 0; r < rows; ++r)
                    for (const auto& [c, v] : values)
                        sheet_->set_cell(int(row_ + r), c, v);
            }
            cells_ += qint64(values.size()) * std::max<qint64>(rows, 0);
        }
        row_ = std::min<qint64>(row_ + repeat, kMaxRows);
        return {};
    }

    // The value of the cell the reader stands on; leaves the reader at its end tag.
    vx::Value read_cell() {
        const QXmlStreamAttributes a = x_.attributes();
        const QString type = a.value(kOfficeNs, QLatin1StringView("value-type")).toString();
        const QString shown = cell_text();
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            bool ok = false;
            const double v = a.value(kOfficeNs, QLatin1StringView("value")).toDouble(&ok);
            if (ok && std::isfinite(v)) return vx::Value::real(v);
        } else if (type == u"date") {
            if (auto d = parse_date(a.value(kOfficeNs, QLatin1StringView("date-value")).toString()))
                return vx::Value::datetime(*d);
        } else if (type == u"time") {
            if (auto d = parse_time(a.value(kOfficeNs, QLatin1StringView("time-value")).toString()))
                return vx::Value::datetime(*d);
        } else if (type == u"boolean") {
            const auto b = a.value(kOfficeNs, QLatin1StringView("boolean-value"));
            if (b == u"true" || b == u"1") return vx::Value::boolean(true);
            if (b == u"false" || b == u"0") return vx::Value::boolean(false);
        } else if (type == u"string" &&
                   a.hasAttribute(kOfficeNs, QLatin1StringView("string-value"))) {
            const QString s = a.value(kOfficeNs, QLatin1StringView("string-value")).toString();
            return s.isEmpty() ? vx::Value::null() : vx::Value::text(s);
        }
        // Strings, cells without a type (a formula's error) and values that do not parse
        // read as the text the cell shows.
        return shown.isEmpty() ? vx::Value::null() : vx::Value::text(shown);
    }

    // The paragraphs of the cell joined by line breaks; notes, comments and drawings
    // anchored in the cell are no part of its text.
    QString cell_text() {
        QStringList paragraphs;
        while (x_.readNextStartElement()) {
            if (is(x_, kTextNs, QLatin1StringView("p")) ||
                is(x_, kTextNs, QLatin1StringView("h"))) {
                QString p;
                paragraph_text(&p, 0);
                paragraphs << p;
            } else {
                x_.skipCurrentElement();
            }
        }
        return paragraphs.join(u'\n');
    }

    void paragraph_text(QString* out, int depth) {
        while (!x_.atEnd()) {
            const auto token = x_.readNext();
            if (token == QXmlStreamReader::EndElement) return;
            if (token == QXmlStreamReader::Characters) {
                out->append(x_.text());
            } else if (token == QXmlStreamReader::StartElement) {
                if (is(x_, kTextNs, QLatin1StringView("s"))) {
                    bool ok = false;
                    const int n = x_.attributes().value(kTextNs, QLatin1StringView("c")).toInt(&ok);
                    out->append(QString(ok ? std::clamp(n, 1, kMaxSpaces) : 1, u' '));
                    x_.skipCurrentElement();
                } else if (is(x_, kTextNs, QLatin1StringView("tab"))) {
                    out->append(u'\t');
                    x_.skipCurrentElement();
                } else if (is(x_, kTextNs, QLatin1StringView("line-break"))) {
                    out->append(u'\n');
                    x_.skipCurrentElement();
                } else if (x_.namespaceUri() == kTextNs && x_.name() != u"note" &&
                           x_.name() != u"ruby-text" && depth < kMaxNesting) {
                    paragraph_text(out, depth + 1); // spans, links and the like: their text counts
                } else {
                    x_.skipCurrentElement();
                }
            }
        }
    }

    QXmlStreamReader x_;
    Workbook* book_;
    Sheet* sheet_ = nullptr;
    qint64 row_ = 0;
    qint64 cells_ = 0;
};

} // namespace

bool looks_like_ods(const QByteArray& file) {
    static const QByteArray kType("application/vnd.oasis.opendocument.spreadsheet");
    // Writers put the mimetype member first and uncompressed, so it shows even when the
    // end of the file is lost.
    if (file.size() > 38 && file.mid(30, 8) == "mimetype") {
        const int extra = quint8(file[28]) | quint8(file[29]) << 8;
        if (file.mid(38 + extra, kType.size()) == kType) return true;
    }
    ZipArchive zip;
    QString message;
    if (!zip.parse(file, &message)) return false;
    const auto mimetype = zip.read(QStringLiteral("mimetype"), 256, &message);
    return mimetype && mimetype->trimmed().startsWith(kType);
}

ReadResult read_ods(const QByteArray& file, Workbook* book) {
    ZipArchive zip;
    QString message;
    if (!zip.parse(file, &message))
        return {OpenError::Damaged, QStringLiteral("OpenDocument 表格已损坏：%1").arg(message)};
    // Encrypted packages keep their manifest readable and say so there.
    if (const auto manifest =
            zip.read(QStringLiteral("META-INF/manifest.xml"), kMaxPartSize, &message);
        manifest && manifest->contains("encryption-data"))
        return {OpenError::Protected, QStringLiteral("OpenDocument 表格有密码保护，无法读取")};
    const auto content = zip.read(QStringLiteral("content.xml"), kMaxPartSize, &message);
    if (!content)
        return {OpenError::Damaged, QStringLiteral("OpenDocument 表格已损坏：%1").arg(message)};
    return ContentReader(*content, book).run();
}

} // namespace vx::wb
