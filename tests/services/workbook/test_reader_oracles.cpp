// Every workbook we have must read the same values as an independent reader gives: each
// .xls (real Excel files beside the project, and our own small fixtures made by other
// programs) as python3-xlrd reads it, each .xlsx fixture as python3-openpyxl reads it.

#include "oracle_support.h"
#include "services/workbook/number_format.h"
#include "services/workbook/workbook.h"
#include "support/fixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using vx::wb::OpenError;
using vx::wb::Workbook;

namespace {

// Short text for failure reports: text capped at 40 characters, numbers with 17 significant digits
// so that two different doubles never print alike.
QString describe(const vx::Value& v) {
    switch (v.kind()) {
    case vx::Value::Kind::Null:
        return QStringLiteral("null");
    case vx::Value::Kind::Text:
        return QStringLiteral("text \"%1\"").arg(v.as_text().left(40));
    case vx::Value::Kind::Bool:
        return QStringLiteral("bool %1").arg(v.as_bool());
    case vx::Value::Kind::Double:
        return QStringLiteral("number %1").arg(v.as_double(), 0, 'g', 17);
    case vx::Value::Kind::DateTime: {
        const auto& d = v.as_datetime();
        return QString::asprintf("date %d-%d-%d %d:%d:%d.%03d", d.year, d.month, d.day, d.hour,
                                 d.minute, d.second, d.msec);
    }
    default:
        return QString::fromLatin1(vx::kind_name(v.kind()));
    }
}

// Our date rounded to whole seconds, as xlrd gives it.
vx::DateTime to_seconds(const vx::DateTime& d) {
    // Under 500 ms the milliseconds are dropped; at 500 or over the time rounds up, so
    // 23:59:58.500 becomes 23:59:59.
    if (d.msec < 500) return {d.year, d.month, d.day, d.hour, d.minute, d.second, 0};
    // Adding the missing milliseconds through the serial lets the carry run on into minutes, hours
    // or the next day.
    vx::DateTime up =
        vx::serial_to_datetime(vx::datetime_to_serial(d) + (1000.0 - d.msec) / 86400000.0);
    // Cleared so that only whole seconds remain to compare.
    up.msec = 0;
    return up;
}

// The oracle's kind picks the comparison: formula errors are compared as our text, numbers by
// exact equality, and any kind not listed never matches.
bool same(const vx::Value& ours, const QString& kind, const QJsonValue& expected) {
    if (kind == u"text" || kind == u"error")
        return ours.kind() == vx::Value::Kind::Text && ours.as_text() == expected.toString();
    if (kind == u"number")
        return ours.kind() == vx::Value::Kind::Double && ours.as_double() == expected.toDouble();
    if (kind == u"bool")
        return ours.kind() == vx::Value::Kind::Bool && ours.as_bool() == expected.toBool();
    if (kind == u"elapsed") { // shown as Excel shows it; the rendering has tests of its own
        const auto shown = vx::wb::elapsed_text(expected[QStringLiteral("serial")].toDouble(),
                                                expected[QStringLiteral("format")].toString());
        // With no Excel rendering for that format our cell must stay a number.
        return shown ? ours.kind() == vx::Value::Kind::Text && ours.as_text() == *shown
                     : ours.kind() == vx::Value::Kind::Double;
    }
    if (kind == u"date") {
        if (ours.kind() != vx::Value::Kind::DateTime) return false;
        // The object form gives a raw serial and xlrd's datemode, 1 being the 1904 date system;
        // our own conversion must agree with our value.
        if (expected.isObject()) {
            const auto want =
                vx::wb::excel_serial_to_datetime(expected[QStringLiteral("serial")].toDouble(),
                                                 expected[QStringLiteral("datemode")].toInt() == 1);
            return want && *want == ours.as_datetime();
        }
        const QJsonArray t = expected.toArray();
        // Year 0 from openpyxl means a time alone, which we hold on 1899-12-30.
        if (t.size() == 7) { // openpyxl: milliseconds too; year 0 for a time alone
            const vx::DateTime want{t[0].toInt() ? t[0].toInt() : 1899,
                                    t[0].toInt() ? t[1].toInt() : 12,
                                    t[0].toInt() ? t[2].toInt() : 30,
                                    t[3].toInt(),
                                    t[4].toInt(),
                                    t[5].toInt(),
                                    t[6].toInt()};
            return want == ours.as_datetime();
        }
        // Any other array is xlrd's six whole-second fields, so ours is rounded first.
        const vx::DateTime d = to_seconds(ours.as_datetime());
        return d.year == t[0].toInt() && d.month == t[1].toInt() && d.day == t[2].toInt() &&
               d.hour == t[3].toInt() && d.minute == t[4].toInt() && d.second == t[5].toInt();
    }
    return false;
}

void add_files(const QString& folder, const QString& prefix,
               const QString& pattern = QStringLiteral("*.xls")) {
    const QDir dir(folder);
    // Sorted by name for a stable row order; each row is named prefix plus file and carries the
    // full path.
    for (const QString& f : dir.entryList({pattern}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(prefix + f)) << dir.filePath(f);
}

const QString kOwnFixtures = QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures");

// Cell-by-cell differences between our sheet and the oracle's list of cells.
QStringList compare_cells(const vx::wb::Sheet& sheet, const QJsonArray& cells) {
    QStringList problems;
    for (const auto& c : cells) {
        const QJsonArray e = c.toArray();
        // Each oracle cell is [row, column, kind, value].
        const int row = e[0].toInt(), col = e[1].toInt();
        const vx::Value ours = sheet.cell(row, col);
        if (!same(ours, e[2].toString(), e[3])) {
            problems << QStringLiteral("%1 (%2,%3): ours %4, oracle %5 %6")
                            .arg(sheet.name())
                            .arg(row)
                            .arg(col)
                            .arg(describe(ours), e[2].toString(),
                                 QString::fromUtf8(
                                     QJsonDocument(QJsonArray{e[3]}).toJson(QJsonDocument::Compact))
                                     .left(60));
        }
    }
    // No cell of ours may be missing from the oracle's list. An empty text counts as no
    // cell: openpyxl drops <c t="str"><v></v></c>, xlrd keeps an empty LABELSST.
    auto is_empty_text = [](const QJsonArray& e) {
        return e[2].toString() == u"text" && e[3].toString().isEmpty();
    };
    // The loop above visits only the oracle's cells; counting both sides catches cells of ours the
    // oracle lacks.
    qsizetype want = 0, have = 0;
    for (const auto& c : cells)
        want += is_empty_text(c.toArray()) ? 0 : 1;
    for (int r = 0; r < sheet.row_count(); ++r)
        for (int c = 0; c < sheet.column_count(); ++c) {
            const vx::Value v = sheet.cell(r, c);
            have +=
                v.is_null() || (v.kind() == vx::Value::Kind::Text && v.as_text().isEmpty()) ? 0 : 1;
        }
    if (have != want)
        problems << QStringLiteral("%1: %2 cells, oracle %3").arg(sheet.name()).arg(have).arg(want);
    return problems;
}

QString report(const QStringList& problems) {
    // The count, then at most 12 differences.
    return QStringLiteral("%1 differences, first ones:\n").arg(problems.size()) +
           problems.mid(0, 12).join(u'\n');
}

} // namespace

class TestReaderOracles : public QObject {
    Q_OBJECT
private slots:
    // QSKIP here skips every test function of the class.
    void initTestCase() {
        if (!vx::test::python_has(QStringLiteral("xlrd")))
            QSKIP("python3-xlrd is not installed for /usr/bin/python3; skipped");
    }

    void reads_what_xlrd_reads_data() {
        QTest::addColumn<QString>("path");
        // Our own .xls fixtures are compared always, the shared folders only when present.
        add_files(kOwnFixtures, QStringLiteral("own/"));
        if (vx::test::fixtures_present(QStringLiteral("xls"))) {
            add_files(vx::test::fixture_path(QStringLiteral("xls")), QStringLiteral("xlrd/"));
            add_files(vx::test::fixture_path(QStringLiteral("xls/excel")),
                      QStringLiteral("excel/"));
        } else {
            qInfo("shared fixtures folder xls not found beside the project; only our own files are "
                  "compared");
        }
    }

    void reads_what_xlrd_reads() {
        QFETCH(QString, path);
        QString oracle_error;
        const QJsonObject want =
            vx::test::run_oracle(QStringLiteral("xlrd_dump.py"), {path}, &oracle_error);
        // An empty object means the script did not run or printed no JSON; the error says why.
        QVERIFY2(!want.isEmpty(), qPrintable(oracle_error));

        OpenError error = OpenError::None;
        QString message;
        const auto book = Workbook::open(path, &error, &message);
        if (want.contains(QStringLiteral("error"))) {
            const QString why = want[QStringLiteral("error")].toString();
            // For an encrypted file, opening it or asking for a password are both accepted.
            if (why.contains(QStringLiteral("encrypted"))) {
                // xlrd reads no encrypted file. We open those encrypted under Excel's
                // write-protection password and ask for the password of the others.
                QVERIFY2(book || error == OpenError::PasswordNeeded ||
                             error == OpenError::Protected,
                         qPrintable(message));
                return;
            }
            // xlrd refuses some damaged files that we read on purpose; either way no crash.
            qInfo("xlrd refuses this file (%s); we %s", qPrintable(why),
                  book ? "read it" : qPrintable(QStringLiteral("refuse it too: ") + message));
            return;
        }
        QVERIFY2(book, qPrintable(message));

        const QJsonArray sheets = want[QStringLiteral("sheets")].toArray();
        QStringList names, want_names;
        for (int i = 0; i < book->sheet_count(); ++i)
            names << book->sheet(i).name();
        for (const auto& s : sheets)
            want_names << s[QStringLiteral("name")].toString();
        // A bare worksheet file has no sheet name of its own; xlrd and we pick different ones.
        if (!(sheets.size() == 1 && names.size() == 1 && want_names[0] == u"Sheet 1"))
            QCOMPARE(names, want_names);
        QCOMPARE(book->sheet_count(), int(sheets.size()));

        QStringList problems;
        for (int i = 0; i < book->sheet_count(); ++i) {
            const vx::wb::Sheet& sheet = book->sheet(i);
            const QJsonObject s = sheets[i].toObject();
            // Sizes must match xlrd's nrows and ncols.
            if (sheet.row_count() != s[QStringLiteral("nrows")].toInt() ||
                sheet.column_count() != s[QStringLiteral("ncols")].toInt()) {
                problems << QStringLiteral("%1: %2 x %3, xlrd %4 x %5")
                                .arg(sheet.name())
                                .arg(sheet.row_count())
                                .arg(sheet.column_count())
                                .arg(s[QStringLiteral("nrows")].toInt())
                                .arg(s[QStringLiteral("ncols")].toInt());
            }
            // Every sheet's differences are gathered, so one report lists them all.
            problems += compare_cells(sheet, s[QStringLiteral("cells")].toArray());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(report(problems)));
    }

    void reads_what_openpyxl_reads_data() {
        QTest::addColumn<QString>("path");
        add_files(kOwnFixtures, QStringLiteral("own/"), QStringLiteral("*.xlsx"));
    }

    void reads_what_openpyxl_reads() {
        // Checked per row, so each .xlsx row is skipped on its own.
        if (!vx::test::python_has(QStringLiteral("openpyxl")))
            QSKIP("python3-openpyxl is not installed for /usr/bin/python3; skipped");
        QFETCH(QString, path);
        QString oracle_error;
        const QJsonObject want =
            vx::test::run_oracle(QStringLiteral("openpyxl_dump.py"), {path}, &oracle_error);
        // An oracle error fails here, unlike in the xlrd test.
        QVERIFY2(!want.isEmpty() && !want.contains(QStringLiteral("error")),
                 qPrintable(oracle_error + want[QStringLiteral("error")].toString()));
        OpenError error = OpenError::None;
        QString message;
        const auto book = Workbook::open(path, &error, &message);
        QVERIFY2(book, qPrintable(message));
        const QJsonArray sheets = want[QStringLiteral("sheets")].toArray();
        QCOMPARE(book->sheet_count(), int(sheets.size()));
        QStringList problems;
        for (int i = 0; i < book->sheet_count(); ++i) {
            // Sheet names are always compared for .xlsx.
            QCOMPARE(book->sheet(i).name(), sheets[i][QStringLiteral("name")].toString());
            problems += compare_cells(book->sheet(i), sheets[i][QStringLiteral("cells")].toArray());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(report(problems)));
    }
};

QTEST_GUILESS_MAIN(TestReaderOracles)
#include "test_reader_oracles.moc"
