// Every table of every sample database must read the same as mdbtools' mdb-export, an
// independent reader, value by value.
//
// mdb-export runs as `mdb-export -b hex -T "%Y-%m-%d %H:%M:%S" FILE TABLE`: CSV with a
// header line, text quoted, NULL as an empty unquoted field, binary as hex, Yes/No as
// 0/1. Its output differs from ours in ways that are not faults, and is normalised so:
//   - Single and Double: mdb-export prints rounded decimals; numbers compare within a
//     relative 1e-6 (Single) or 1e-9 (Double).
//   - Currency and Decimal: mdb-export pads to a fixed number of decimals ("3.5000");
//     trailing fractional zeros are dropped before comparing with our exact text.
//   - Date/Time: ours is cut to whole seconds; mdbtools cannot print dates before 1900
//     (it prints "1900-01-00"), so those are checked by the focused reader tests instead.
//   - GUID: mdb-export hex-encodes the braced text and groups the last eight bytes
//     without a hyphen; it is decoded and compared without hyphens.
//   - Text: mdbtools ends a text at U+0000, and prints "?" for Jet 3 bytes that the code
//     page leaves undefined (we give the C1 control character of that byte).
//   - Binary and OLE: hex compared without regard to case.
//   - Row order: ours is the stored order, where a row moved by an update keeps its
//     original place; mdb-export lists moved rows where their bytes now lie. When the
//     orders differ, rows are paired by content instead (each used once); the order of
//     moved rows is checked by the focused reader tests.

#include "services/jet/jet_database.h"
#include "support/fixtures.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace vx::jet;

namespace {

struct CsvField {
    QString text;
    bool quoted = false;
};
using CsvRow = std::vector<CsvField>;

std::vector<CsvRow> parse_csv(const QString& s) {
    std::vector<CsvRow> rows;
    CsvRow row;
    CsvField field;
    bool in_quotes = false;
    bool any = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (in_quotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < s.size() && s[i + 1] == QLatin1Char('"')) {
                    field.text += c;
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                field.text += c;
            }
            continue;
        }
        any = true;
        if (c == QLatin1Char('"')) {
            in_quotes = true;
            field.quoted = true;
        } else if (c == QLatin1Char(',')) {
            row.push_back(std::move(field));
            field = {};
        } else if (c == QLatin1Char('\n')) {
            row.push_back(std::move(field));
            rows.push_back(std::move(row));
            field = {};
            row = {};
            any = false;
        } else if (c != QLatin1Char('\r')) {
            field.text += c;
        }
    }
    if (any) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

QString strip_fraction_zeros(QString s) {
    if (!s.contains(QLatin1Char('.'))) return s;
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

bool close_to(const QString& theirs, double ours, double tolerance) {
    bool ok = false;
    const double t = theirs.toDouble(&ok);
    return ok && std::fabs(t - ours) <= tolerance * std::max(1.0, std::fabs(t));
}

// Empty when the values agree, else a description of the difference.
QString compare(const ColumnInfo& column, const vx::Value& v, const CsvField& f) {
    using K = vx::Value::Kind;
    auto differ = [&](const QString& ours) {
        return QStringLiteral("mdb-export %1 \"%2\", we %3 \"%4\"")
            .arg(f.quoted ? "quoted" : "bare", f.text.left(80), vx::kind_name(v.kind()),
                 ours.left(80));
    };
    if (v.is_null()) return (!f.quoted && f.text.isEmpty()) ? QString() : differ(QString());
    switch (v.kind()) {
    case K::Bool:
        return f.text == (v.as_bool() ? "1" : "0") ? QString()
                                                   : differ(QString::number(v.as_bool()));
    case K::UInt8:
    case K::Int16:
    case K::Int32:
    case K::Int64: {
        const QString ours = QString::number(static_cast<qlonglong>(v.to_double()));
        return f.text == ours ? QString() : differ(ours);
    }
    case K::Single:
        return close_to(f.text, v.as_single(), 1e-6) ? QString()
                                                     : differ(QString::number(v.as_single()));
    case K::Double:
        return close_to(f.text, v.as_double(), 1e-9)
                   ? QString()
                   : differ(QString::number(v.as_double(), 'g', 17));
    case K::DateTime: {
        if (f.text.startsWith(QLatin1String("1900-01-00")))
            return {}; // before 1900: not printable there
        const vx::DateTime& d = v.as_datetime();
        // mdbtools rounds to the nearest second; compare both ways of cutting.
        const QString ours = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month,
                                               d.day, d.hour, d.minute, d.second);
        if (f.text == ours) return {};
        vx::DateTime up = vx::serial_to_datetime(vx::datetime_to_serial(d) + 0.5 / 86400.0);
        const QString rounded = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", up.year,
                                                  up.month, up.day, up.hour, up.minute, up.second);
        return f.text == rounded ? QString() : differ(ours);
    }
    case K::Bytes:
        return f.text.compare(QString::fromLatin1(v.as_bytes().toHex()), Qt::CaseInsensitive) == 0
                   ? QString()
                   : differ(QString::fromLatin1(v.as_bytes().toHex()));
    case K::Text: {
        QString ours = v.as_text();
        if (column.type == kMoney || column.type == kNumeric)
            return strip_fraction_zeros(f.text) == ours ? QString() : differ(ours);
        if (column.type == kGuid) {
            const QString theirs = QString::fromLatin1(QByteArray::fromHex(f.text.toLatin1()));
            const QString bare = QString(ours).remove(QLatin1Char('-'));
            return QString(theirs).remove(QLatin1Char('-')).compare(bare, Qt::CaseInsensitive) == 0
                       ? QString()
                       : differ(ours);
        }
        const qsizetype nul = ours.indexOf(QChar(0));
        if (nul >= 0) ours.truncate(nul);
        if (ours.size() != f.text.size()) return differ(ours);
        for (qsizetype i = 0; i < ours.size(); ++i) {
            if (ours[i] == f.text[i]) continue;
            const bool undefined_byte = f.text[i] == QLatin1Char('?') &&
                                        ours[i].unicode() >= 0x80 && ours[i].unicode() <= 0x9F;
            if (!undefined_byte) return differ(ours);
        }
        return {};
    }
    default:
        return differ(QStringLiteral("?"));
    }
}

} // namespace

class JetConformanceTest : public QObject {
    Q_OBJECT
private slots:
    void every_table_matches_mdb_export_data();
    void every_table_matches_mdb_export();
};

void JetConformanceTest::every_table_matches_mdb_export_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    if (!vx::test::fixtures_present(QStringLiteral("mdb"))) {
        QTest::newRow("no sample files") << QString() << QString(); // skipped in the test
        return;
    }
    const QDir dir(vx::test::fixture_path(QStringLiteral("mdb")));
    for (const QString& name : dir.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name)) {
        const QString password =
            name.contains(QLatin1String("with-password")) ? QStringLiteral("password") : QString();
        QTest::newRow(qPrintable(name)) << dir.filePath(name) << password;
    }
}

void JetConformanceTest::every_table_matches_mdb_export() {
    VX_REQUIRE_FIXTURES("mdb");
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        QSKIP("mdb-export (mdbtools) is not installed; run scripts/install-deps.sh");
    QFETCH(QString, file);
    QFETCH(QString, password);

    OpenError error = OpenError::None;
    QString message;
    const auto db = Database::open(file, password, &error, &message);
    QVERIFY2(db, qPrintable(message));

    // The user tables are the ones mdb-tables lists.
    QProcess tables;
    tables.start(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file});
    QVERIFY(tables.waitForFinished(60000));
    if (tables.exitCode() != 0) QSKIP("mdb-tables cannot read this file");
    QStringList theirs = QString::fromUtf8(tables.readAllStandardOutput())
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList ours = db->user_tables();
    theirs.sort(Qt::CaseInsensitive);
    QCOMPARE(ours, theirs);

    for (const QString& table : ours) {
        QProcess p;
        p.start(QStringLiteral("mdb-export"),
                {QStringLiteral("-b"), QStringLiteral("hex"), QStringLiteral("-T"),
                 QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
        QVERIFY(p.waitForFinished(120000));
        if (p.exitCode() != 0) {
            qWarning("mdb-export cannot read %s / %s; skipped", qPrintable(file),
                     qPrintable(table));
            continue;
        }
        const std::vector<CsvRow> expected =
            parse_csv(QString::fromUtf8(p.readAllStandardOutput()));
        QVERIFY(!expected.empty());

        const auto info = db->table(table);
        QVERIFY(info);
        QStringList header;
        for (const CsvField& f : expected.front())
            header << f.text;
        QStringList our_header;
        for (const ColumnInfo& c : info->columns)
            our_header << c.name;
        QCOMPARE(our_header, header);

        std::vector<std::vector<vx::Value>> rows;
        QString read_error;
        QVERIFY2(db->read_rows(
                     table,
                     [&](std::vector<vx::Value>& r) {
                         rows.push_back(r);
                         return true;
                     },
                     &read_error),
                 qPrintable(read_error));
        QCOMPARE(qsizetype(rows.size()), qsizetype(expected.size() - 1));

        // Pair rows: in order, or by content when mdb-export moved updated rows.
        std::vector<std::size_t> match(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            match[i] = i + 1;
        auto differs_at = [&](std::size_t i, std::size_t e) {
            for (std::size_t c = 0; c < rows[i].size(); ++c) {
                const QString d = compare(info->columns[c], rows[i][c], expected[e][c]);
                if (!d.isEmpty())
                    return QStringLiteral("row %1 column %2: %3")
                        .arg(i)
                        .arg(info->columns[c].name, d);
            }
            return QString();
        };
        bool in_order = true;
        for (std::size_t i = 0; i < rows.size() && in_order; ++i)
            in_order = differs_at(i, i + 1).isEmpty();
        if (!in_order) {
            // Greedy pairing by content; each expected row is used once.
            std::vector<bool> used(expected.size(), false);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                QString last;
                bool found = false;
                for (std::size_t e = 1; e < expected.size() && !found; ++e) {
                    if (used[e]) continue;
                    last = differs_at(i, e);
                    if (last.isEmpty()) used[e] = found = true;
                }
                QVERIFY2(found, qPrintable(QStringLiteral("%1: row %2 has no equal in mdb-export's "
                                                          "output; first difference in order: %3")
                                               .arg(table)
                                               .arg(i)
                                               .arg(differs_at(i, i + 1))));
            }
        }
        for (const auto& r : expected)
            QCOMPARE(qsizetype(r.size()), qsizetype(info->columns.size()));
    }
}

QTEST_GUILESS_MAIN(JetConformanceTest)
#include "test_jet_conformance.moc"
