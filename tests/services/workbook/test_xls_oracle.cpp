// Every .xls we have (real Excel files beside the project, and our own small fixtures made
// by other programs) must read the same values as python3-xlrd reads from it.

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

// Renders one of our values for a failure message. Texts are cut to 40 characters, and numbers are
// printed with 17 significant digits, enough to tell apart two doubles that differ only in their
// last bit.
QString describe(const vx::Value& v) {
    switch (v.kind()) {
    case vx::Value::Kind::Null: return QStringLiteral("null");
    case vx::Value::Kind::Text: return QStringLiteral("text \"%1\"").arg(v.as_text().left(40));
    case vx::Value::Kind::Bool: return QStringLiteral("bool %1").arg(v.as_bool());
    case vx::Value::Kind::Double: return QStringLiteral("number %1").arg(v.as_double(), 0, 'g', 17);
    // Milliseconds are printed too, since a date that differs from xlrd's only below the second
    // must still show where.
    case vx::Value::Kind::DateTime: {
        const auto& d = v.as_datetime();
        return QString::asprintf("date %d-%d-%d %d:%d:%d.%03d", d.year, d.month, d.day, d.hour,
                                 d.minute, d.second, d.msec);
    }
    // Any other kind is shown by its kind name alone.
    default: return QString::fromLatin1(vx::kind_name(v.kind()));
    }
}

// Our date rounded to whole seconds, as xlrd gives it.
vx::DateTime to_seconds(const vx::DateTime& d) {
    // Below half a second the milliseconds are simply dropped, so 12:00:00.499 becomes 12:00:00.
    if (d.msec < 500) return {d.year, d.month, d.day, d.hour, d.minute, d.second, 0};
    // From half a second up, the missing milliseconds are added as a fraction of a day (86,400,000
    // ms) through the serial, so the carry passes into minutes, hours, days and months. For
    // example, 23:59:59.600 on 31 December gains 400 ms and becomes 00:00:00 on 1 January.
    vx::DateTime up = vx::serial_to_datetime(vx::datetime_to_serial(d) + (1000.0 - d.msec) / 86400000.0);
    // The result must be a whole second, so any milliseconds the serial round trip leaves behind
    // are discarded.
    up.msec = 0;
    return up;
}

// Compares one of our values with one xlrd cell, given as a kind and a JSON value. xlrd's error
// cells are expected as our text, and an unknown kind never matches.
bool same(const vx::Value& ours, const QString& kind, const QJsonValue& expected) {
    if (kind == u"text" || kind == u"error")
        return ours.kind() == vx::Value::Kind::Text && ours.as_text() == expected.toString();
    // Numbers must match exactly, with no tolerance.
    if (kind == u"number")
        return ours.kind() == vx::Value::Kind::Double && ours.as_double() == expected.toDouble();
    if (kind == u"bool") return ours.kind() == vx::Value::Kind::Bool && ours.as_bool() == expected.toBool();
    if (kind == u"date") {
        if (ours.kind() != vx::Value::Kind::DateTime) return false;
        // An object carries xlrd's raw serial and date mode, 1 meaning the 1904 system. The serial
        // is converted with our own routine and must match to the millisecond, and a serial the
        // routine rejects counts as a mismatch.
        if (expected.isObject()) {
            const auto want = vx::wb::excel_serial_to_datetime(expected[QStringLiteral("serial")].toDouble(),
                                                               expected[QStringLiteral("datemode")].toInt() == 1);
            return want && *want == ours.as_datetime();
        }
        // Otherwise the array holds xlrd's year, month, day, hour, minute and second, so our value
        // is rounded to whole seconds before the fields are compared.
        const QJsonArray t = expected.toArray();
        const vx::DateTime d = to_seconds(ours.as_datetime());
        return d.year == t[0].toInt() && d.month == t[1].toInt() && d.day == t[2].toInt() &&
               d.hour == t[3].toInt() && d.minute == t[4].toInt() && d.second == t[5].toInt();
    }
    return false;
}

// Adds one test row per .xls file lying directly in the folder, in name order. Subfolders are not
// entered, so a nested folder must be added by its own call. The prefix keeps files of the same
// name in different folders apart.
void add_files(const QString& folder, const QString& prefix) {
    const QDir dir(folder);
    for (const QString& f : dir.entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(prefix + f)) << dir.filePath(f);
}

}  // namespace

class TestXlsOracle : public QObject {
    Q_OBJECT
private slots:
    // Skipping here skips every row, since xlrd is the oracle for all of them.
    void initTestCase() {
        if (!vx::test::python_has(QStringLiteral("xlrd")))
            QSKIP("python3-xlrd is not installed for /usr/bin/python3; skipped");
    }

    // Our own fixtures are always compared; the shared folders are compared only when they exist.
    void reads_what_xlrd_reads_data() {
        QTest::addColumn<QString>("path");
        add_files(QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures"), QStringLiteral("own/"));
        if (vx::test::fixtures_present(QStringLiteral("xls"))) {
            add_files(vx::test::fixture_path(QStringLiteral("xls")), QStringLiteral("xlrd/"));
            add_files(vx::test::fixture_path(QStringLiteral("xls/excel")), QStringLiteral("excel/"));
        } else {
            qInfo("shared fixtures folder xls not found beside the project; only our own files are compared");
        }
    }

    void reads_what_xlrd_reads() {
        QFETCH(QString, path);
        QString oracle_error;
        // The dump script's JSON is the expected result. An empty object means the oracle itself
        // failed, and its reason is left in oracle_error.
        const QJsonObject want = vx::test::run_oracle(QStringLiteral("xlrd_dump.py"), {path}, &oracle_error);
        QVERIFY2(!want.isEmpty(), qPrintable(oracle_error));

        OpenError error = OpenError::None;
        QString message;
        const auto book = Workbook::open(path, &error, &message);
        // When xlrd refuses the file, only an encrypted file is held to a result: we must refuse
        // it too, with Protected.
        if (want.contains(QStringLiteral("error"))) {
            const QString why = want[QStringLiteral("error")].toString();
            if (why.contains(QStringLiteral("encrypted"))) {
                QCOMPARE(book.get(), nullptr);
                QCOMPARE(error, OpenError::Protected);
                return;
            }
            // xlrd refuses some damaged files that we read on purpose; either way no crash.
            qInfo("xlrd refuses this file (%s); we %s", qPrintable(why),
                  book ? "read it" : qPrintable(QStringLiteral("refuse it too: ") + message));
            return;
        }
        // From here on xlrd has read the file, so we must read it as well.
        QVERIFY2(book, qPrintable(message));

        const QJsonArray sheets = want[QStringLiteral("sheets")].toArray();
        QStringList names, want_names;
        for (int i = 0; i < book->sheet_count(); ++i) names << book->sheet(i).name();
        for (const auto& s : sheets) want_names << s[QStringLiteral("name")].toString();
        // A bare worksheet file has no sheet name of its own; xlrd and we pick different ones.
        if (!(sheets.size() == 1 && names.size() == 1 && want_names[0] == u"Sheet 1"))
            QCOMPARE(names, want_names);
        // The count is compared even when the names were not, so a lone sheet must still be a lone
        // sheet.
        QCOMPARE(book->sheet_count(), int(sheets.size()));

        // Differences are gathered rather than failing at the first, so one run reports them all;
        // only the first 12 are printed.
        QStringList problems;
        for (int i = 0; i < book->sheet_count(); ++i) {
            const vx::wb::Sheet& sheet = book->sheet(i);
            const QJsonObject s = sheets[i].toObject();
            // A size mismatch is recorded, and the cells are still compared.
            if (sheet.row_count() != s[QStringLiteral("nrows")].toInt() ||
                sheet.column_count() != s[QStringLiteral("ncols")].toInt()) {
                problems << QStringLiteral("%1: %2 x %3, xlrd %4 x %5")
                                .arg(sheet.name())
                                .arg(sheet.row_count())
                                .arg(sheet.column_count())
                                .arg(s[QStringLiteral("nrows")].toInt())
                                .arg(s[QStringLiteral("ncols")].toInt());
            }
            const QJsonArray cells = s[QStringLiteral("cells")].toArray();
            for (const auto& c : cells) {
                // Each xlrd cell is [row, column, kind, value], with row and column zero-based.
                const QJsonArray e = c.toArray();
                const int row = e[0].toInt(), col = e[1].toInt();
                const vx::Value ours = sheet.cell(row, col);
                if (!same(ours, e[2].toString(), e[3])) {
                    // The expected value is wrapped in an array to serialise it, since a JSON
                    // document holds only an object or an array. It is then cut to 60 characters.
                    problems << QStringLiteral("%1 (%2,%3): ours %4, xlrd %5 %6")
                                    .arg(sheet.name())
                                    .arg(row)
                                    .arg(col)
                                    .arg(describe(ours), e[2].toString(),
                                         QString::fromUtf8(QJsonDocument(QJsonArray{e[3]}).toJson(QJsonDocument::Compact)).left(60));
                }
            }
            // The loop only visits xlrd's cells, so comparing the counts is what catches cells of
            // ours that xlrd does not list.
            if (sheet.cell_count() != cells.size())
                problems << QStringLiteral("%1: %2 cells, xlrd %3").arg(sheet.name()).arg(sheet.cell_count()).arg(cells.size());
        }
        // A single check at the end fails the row with the total and the first twelve differences.
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 differences, first ones:\n").arg(problems.size()) +
                                               problems.mid(0, 12).join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestXlsOracle)
#include "test_xls_oracle.moc"
