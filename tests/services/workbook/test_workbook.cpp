// The workbook readers' own rules: General display of numbers, date formats and serials,
// sheet lookup, code pages, and damaged input that must give an error, never a crash.

#include "services/workbook/number_format.h"
#include "services/workbook/workbook.h"
#include "support/fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using vx::wb::OpenError;
using vx::wb::Workbook;

namespace {

// All fixture names are appended straight to this path, so it must end with a slash.
const QString kOwn = QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures/");

// Returns an empty array when the file cannot be read. Callers check for emptiness, so a missing
// fixture fails the test instead of being fed to the reader.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On failure, the reader's message goes to the log, so the QVERIFY that follows shows why the
// fixture did not open.
std::unique_ptr<Workbook> open_own(const QString& name) {
    OpenError error;
    QString message;
    auto book = Workbook::open(kOwn + name, &error, &message);
    if (!book) qWarning("%s: %s", qPrintable(name), qPrintable(message));
    return book;
}

// Builds a date-time value with zero milliseconds, which is what every fixture date here holds.
vx::Value date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return vx::Value::datetime({y, m, d, h, mi, s, 0});
}

// One BIFF record: type, length, body.
QByteArray record(quint16 type, const QByteArray& body) {
    // Writes the four-byte header low byte first. For example, type 0x000A with an empty body
    // gives the bytes 0A 00 00 00.
    QByteArray r;
    for (quint16 v : {type, quint16(body.size())})
        r.append(char(v & 0xFF)).append(char(v >> 8));
    return r + body;
}

// Writes the low byte first, so 0x0600 becomes 00 06.
QByteArray u16le(quint16 v) {
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

// A BIFF8 text as cells carry it: a 16-bit count, the flags, then 8- or 16-bit characters.
QByteArray biff8_text(const QString& text, bool wide) {
    // The count is in 16-bit units, and the flag byte is 1 for wide and 0 for narrow. Narrow
    // output keeps only each unit's low byte, so it is meant for characters up to U+00FF. For
    // example, "ab" narrow gives 02 00 00 61 62.
    QByteArray b = u16le(quint16(text.size())) + char(wide ? 1 : 0);
    for (QChar c : text)
        b += wide ? u16le(c.unicode()) : QByteArray(1, char(c.unicode()));
    return b;
}

} // namespace

class TestWorkbook : public QObject {
    Q_OBJECT
private slots:
    // The expected strings show an 11-character limit, sign and point included. 1/3 gives
    // "0.333333333", and -2/3 gives "-0.66666667". 12345678901 fits, but 123456789012 needs 12
    // digits and turns scientific. 123.456789012345 is cut to 123.4567890, and its trailing zero
    // is dropped.
    void general_number_text_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("integer") << 42.0 << "42";
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.3";
        QTest::newRow("one third") << 1.0 / 3 << "0.333333333";
        QTest::newRow("minus two thirds") << -2.0 / 3 << "-0.66666667";
        QTest::newRow("11 digits fit") << 12345678901.0 << "12345678901";
        QTest::newRow("12 digits do not") << 123456789012.0 << "1.23457E+11";
        QTest::newRow("1e15") << 1e15 << "1E+15";
        QTest::newRow("decimals cut to width") << 123.456789012345 << "123.456789";
        QTest::newRow("small fits fixed") << 0.0001234 << "0.0001234";
        QTest::newRow("tiny goes scientific") << 1.234e-7 << "1.234E-07";
        QTest::newRow("very tiny") << 1e-300 << "1E-300";
        QTest::newRow("huge") << -1.5e300 << "-1.5E+300";
        // 99999999999.5 rounds to 100000000000, which has 12 digits, so it falls back to
        // scientific form as 1E+11.
        QTest::newRow("rounding carries a digit") << 99999999999.5 << "1E+11";
    }
    void general_number_text() {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QCOMPARE(vx::wb::general_number_text(value), shown);
    }

    void date_formats_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("is_date");
        QTest::newRow("iso date") << "yyyy-mm-dd" << true;
        QTest::newRow("time") << "hh:mm:ss" << true;
        // [h] is an elapsed duration rather than a point in time, so it is not a date format.
        QTest::newRow("elapsed hours are no date") << "[h]:mm" << false;
        QTest::newRow("a/p time") << "hh:mm a/p" << true;
        QTest::newRow("chinese date") << "yyyy\"年\"m\"月\"d\"日\"" << true;
        QTest::newRow("quoted month in text") << "m\"月\"d\"日\"" << true;
        QTest::newRow("locale tag") << "[$-409]mmm\\-yy;@" << true;
        QTest::newRow("system long date") << "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy" << true;
        // The first section alone decides, so empty text sections after a date section leave it a
        // date.
        QTest::newRow("empty later sections") << "dd;\"\";\"\"" << true;
        QTest::newRow("am/pm") << "h:mm AM/PM" << true;
        QTest::newRow("fraction of seconds") << "mm:ss.000" << true;
        QTest::newRow("general") << "General" << false;
        QTest::newRow("red negative") << "[Red]0.00" << false;
        QTest::newRow("money with sections") << "#,##0.00;[Red]-#,##0.00" << false;
        // Letters inside quotes, after a backslash or after the fill marker * are literal, so
        // "days", \h and *s count for nothing.
        QTest::newRow("quoted days") << "0 \"days\"" << false;
        QTest::newRow("escaped letters") << "0.0\\h" << false;
        QTest::newRow("scientific") << "0.00E+00" << false;
        QTest::newRow("text") << "@" << false;
        QTest::newRow("fill character") << "* #,##0;*s" << false;
    }
    void date_formats() {
        QFETCH(QString, code);
        QFETCH(bool, is_date);
        QCOMPARE(vx::wb::is_date_format(code), is_date);
    }

    // Serial 60 is the nonexistent 1900-02-29 and reads as 02-28. So 61.25 lands on March 1 at
    // 06:00, one quarter day.
    void date_serials_data() {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("expected"); // yyyy-mm-dd hh:mm:ss.zzz, or "" for none
        QTest::newRow("first day") << 1.0 << false << "1900-01-01 00:00:00.000";
        QTest::newRow("last real February day") << 59.0 << false << "1900-02-28 00:00:00.000";
        QTest::newRow("Excel's 1900-02-29") << 60.0 << false << "1900-02-28 00:00:00.000";
        QTest::newRow("March 1900") << 61.25 << false << "1900-03-01 06:00:00.000";
        QTest::newRow("2000") << 36526.0 << false << "2000-01-01 00:00:00.000";
        QTest::newRow("time alone") << 0.75 << false << "1899-12-30 18:00:00.000";
        // Serials below 1 are times of day and keep the 1899-12-30 base even in the 1904 system.
        QTest::newRow("time alone, 1904") << 0.5 << true << "1899-12-30 12:00:00.000";
        // The two systems are 1462 days apart: 35064 + 1462 = 36526, which is 2000-01-01 in the
        // 1900 system.
        QTest::newRow("1904 system") << 35064.0 << true << "2000-01-01 00:00:00.000";
        // Rounding to whole milliseconds carries into the next day: 45000 is 2023-03-15, so this
        // serial becomes midnight on 03-16.
        QTest::newRow("rounds up to midnight")
            << 45000.9999999999 << false << "2023-03-16 00:00:00.000";
        QTest::newRow("last day") << 2958465.5 << false << "9999-12-31 12:00:00.000";
        // One past 9999-12-31 is out of range, and like a negative or NaN serial it yields no
        // date.
        QTest::newRow("past the last day") << 2958466.0 << false << "";
        QTest::newRow("negative") << -1.0 << false << "";
        QTest::newRow("not a number") << std::nan("") << false << "";
    }
    void date_serials() {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, expected);
        const auto dt = vx::wb::excel_serial_to_datetime(serial, date1904);
        if (expected.isEmpty()) {
            QVERIFY(!dt);
            return;
        }
        QVERIFY(dt);
        QCOMPARE(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", dt->year, dt->month,
                                   dt->day, dt->hour, dt->minute, dt->second, dt->msec),
                 expected);
    }

    // One file per producer and format, each holding the same kinds of cells.
    void cell_kinds_data() {
        // The same rows are added for both fixtures, and each row is named after its file, so a
        // failure names the format that broke.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<vx::Value>("value");
        QTest::addColumn<QString>("shown");
        for (const char* f : {"sheetjs_biff8.xls", "sheetjs_shared.xlsx"}) {
            const QString file = QString::fromLatin1(f);
            auto row = [&](const char* what, int r, int c, const vx::Value& v, const char* shown) {
                QTest::addRow("%s %s", f, what) << file << r << c << v << QString::fromUtf8(shown);
            };
            row("chinese", 1, 0, vx::Value::text(QStringLiteral("中文文本")), "中文文本");
            row("number", 1, 1, vx::Value::real(3.25), "3.25");
            row("boolean", 2, 1, vx::Value::boolean(true), "TRUE");
            // Error cells, whether typed or cached from a formula, come back as their error text.
            row("error", 4, 1, vx::Value::text(QStringLiteral("#DIV/0!")), "#DIV/0!");
            row("formula text", 8, 1, vx::Value::text(QStringLiteral("甲乙")), "甲乙");
            row("formula bool", 9, 1, vx::Value::boolean(true), "TRUE");
            row("formula error", 10, 1, vx::Value::text(QStringLiteral("#DIV/0!")), "#DIV/0!");
            row("custom date", 11, 1, date(2023, 3, 15, 12), "2023/3/15 12:00");
            row("built-in date", 12, 1, date(2000, 1, 1), "2000/1/1");
            row("time", 13, 1, date(1899, 12, 30, 18), "18:00:00");
            row("quoted not date", 14, 1, vx::Value::real(12), "12");
            row("big", 18, 1, vx::Value::real(1234567890123), "1.23457E+12");
            row("far corner", 24, 3, vx::Value::text(QStringLiteral("far corner")), "far corner");
            // An address outside the used range reads as null and shows as an empty string.
            row("outside", 100, 100, vx::Value::null(), "");
        }
        // The same serials as above, counted from 1904.
        QTest::newRow("1904 date")
            << "sheetjs_1904.xls" << 11 << 1 << date(2027, 3, 16, 12) << "2027/3/16 12:00";
        // The xlsx row holds the serial of the built-in 2000/1/1 date, and counting from 1904 adds
        // 1462 days, which gives 2004/1/2.
        QTest::newRow("1904 date xlsx")
            << "sheetjs_1904.xlsx" << 12 << 1 << date(2004, 1, 2) << "2004/1/2";
        // This BIFF5 fixture stores text as 8-bit code-page bytes, so these rows check cell and
        // formula texts decoded to Chinese, its date format, and a [Red] number format that is not
        // a date.
        QTest::newRow("biff5 936 text")
            << "gnumeric_biff5_cjk_formula.xls" << 1 << 0
            << vx::Value::text(QStringLiteral("中文文本")) << "中文文本";
        QTest::newRow("biff5 936 formula text")
            << "gnumeric_biff5_cjk_formula.xls" << 5 << 1 << vx::Value::text(QStringLiteral("甲乙"))
            << "甲乙";
        QTest::newRow("biff5 date")
            << "gnumeric_biff5_cjk_formula.xls" << 7 << 1 << date(2024, 3, 15) << "2024/3/15";
        QTest::newRow("biff5 [Red] is no date")
            << "gnumeric_biff5_cjk_formula.xls" << 9 << 1 << vx::Value::real(-7.5) << "-7.5";
        QTest::newRow("biff5 formula error") << "gnumeric_biff5_cjk_formula.xls" << 11 << 1
                                             << vx::Value::text(QStringLiteral("#N/A")) << "#N/A";
        // At two bytes each, 5000 characters do not fit in one record, so the text has to be
        // joined across CONTINUE records.
        QTest::newRow("cjk string over CONTINUE")
            << "writeexcel_biff8.xls" << 600 << 0 << vx::Value::text(QString(5000, QChar(u'中')))
            << QString(5000, QChar(u'中'));
        // The text starts in 8-bit form and ends with one wide character, so a continuation
        // switches the character width partway through.
        QTest::newRow("8-bit then 16-bit over CONTINUE")
            << "writeexcel_biff8.xls" << 601 << 0 << vx::Value::text(QString(9000, u'a') + u'尾')
            << QString(9000, u'a') + u'尾';
        QTest::newRow("0.1+0.2 shown")
            << "writeexcel_biff8.xls" << 8 << 2 << vx::Value::real(0.1 + 0.2) << "0.3";
        QTest::newRow("Excel's first day")
            << "writeexcel_biff8.xls" << 1 << 2 << date(1900, 1, 1) << "1900/1/1";
        // A value with an elapsed-hours format is stored as its display text, not as a date.
        QTest::newRow("elapsed hours") << "writeexcel_biff8.xls" << 3 << 2
                                       << vx::Value::text(QStringLiteral("42:00:00")) << "42:00:00";
        QTest::newRow("text-formatted digits")
            << "writeexcel_biff8.xls" << 5 << 2 << vx::Value::text(QStringLiteral("00123"))
            << "00123";
        QTest::newRow("formula cached text")
            << "writeexcel_biff8.xls" << 7 << 2 << vx::Value::text(QStringLiteral("cached text"))
            << "cached text";
    }
    // Each row checks both the stored value and the display text, because a date and a number can
    // show the same way but differ in kind.
    void cell_kinds() {
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(vx::Value, value);
        QFETCH(QString, shown);
        const auto book = open_own(file);
        QVERIFY(book);
        const vx::wb::Sheet& sheet = book->sheet(0);
        QCOMPARE(sheet.cell(row, col), value);
        QCOMPARE(sheet.display_text(row, col), shown);
    }

    // Texts read one after another through the reader's own buffer: a short text after a
    // long one, 8-bit after 16-bit characters, a formula's text from its STRING record and
    // one cut short before its characters.
    void biff8_label_and_formula_texts() {
        // Six bytes per cell: row, column, then format index 0.
        auto at = [](int row, int column) { // row, column, XF
            return u16le(quint16(row)) + u16le(quint16(column)) + u16le(0);
        };
        auto formula_text = [&](int row, int column) {
            // The result field is eight bytes, and 0xFFFF in its last two marks that the value is
            // a string carried by the next record. After it come options, four spare bytes and a
            // formula length of zero.
            const QByteArray result = QByteArray(6, 0) + u16le(0xFFFF); // a string follows
            return record(0x0006,
                          at(row, column) + result + u16le(0) + QByteArray(4, 0) + u16le(0));
        };
        // The second field tells a sheet stream (0x0010) apart from the globals stream (0x0005)
        // built below.
        const QByteArray bof_sheet =
            record(0x0809, u16le(0x0600) + u16le(0x0010) + QByteArray(12, 0));
        // é and ÿ still fit in 8 bits. "ab" follows this longer text, so any characters left
        // behind in the reader's buffer would show up in it.
        const QString longer = QStringLiteral("a longer 8-bit text \u00e9\u00ff");
        QByteArray sheet = bof_sheet;
        sheet += record(0x0204, at(0, 0) + biff8_text(longer, false));
        sheet += record(0x0204, at(0, 1) + biff8_text(QStringLiteral("\u4e2d\u6587"), true));
        sheet += record(0x0204, at(0, 2) + biff8_text(QStringLiteral("ab"), false));
        sheet += formula_text(1, 0);
        sheet += record(0x0207, biff8_text(QStringLiteral("result \u7ed3\u679c"), true));
        sheet += formula_text(1, 1);
        // This record has a character count but no flag byte or characters, and it must read as an
        // empty text (see the last check).
        sheet += record(0x0207, u16le(5)); // the count, nothing after it
        sheet += record(0x000A, {});

        const QByteArray bof = record(0x0809, u16le(0x0600) + u16le(0x0005) + QByteArray(12, 0));
        // The name has length 1 and flag 0 for 8-bit characters, followed by 'S'.
        const QByteArray name = QByteArray(1, 1) + char(0) + 'S';
        // Six zero bytes stand in for the 4-byte offset plus the 2 flag bytes, so this size equals
        // that of the real sheet-list record. sheet_at is therefore where the sheet's first record
        // starts.
        const qsizetype sheet_at =
            bof.size() + record(0x0085, QByteArray(6, 0) + name).size() + record(0x000A, {}).size();
        // The offset is written as four bytes, low byte first.
        QByteArray offset;
        for (int i = 0; i < 4; ++i)
            offset += char((sheet_at >> (8 * i)) & 0xFF);
        const QByteArray stream =
            bof + record(0x0085, offset + u16le(0) + name) + record(0x000A, {}) + sheet;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bare.xls"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stream);
        f.close();
        OpenError error;
        QString message;
        // The stream is written with no compound-file container around it, and the reader accepts
        // that.
        const auto book = Workbook::open(path, &error, &message);
        QVERIFY2(book, qPrintable(message));
        const auto& s = book->sheet(0);
        QCOMPARE(s.cell(0, 0), vx::Value::text(longer));
        QCOMPARE(s.cell(0, 1), vx::Value::text(QStringLiteral("\u4e2d\u6587")));
        QCOMPARE(s.cell(0, 2), vx::Value::text(QStringLiteral("ab")));
        QCOMPARE(s.cell(1, 0), vx::Value::text(QStringLiteral("result \u7ed3\u679c")));
        QCOMPARE(s.cell(1, 1), vx::Value::text(QString()));
    }

    // The lookup ignores letter case but not blanks, so " blanks  around " is found only with its
    // exact spacing.
    void sheets_in_order_and_found_without_case() {
        for (const char* f : {"sheetjs_biff8.xls", "sheetjs_shared.xlsx"}) {
            const auto book = open_own(QString::fromLatin1(f));
            QVERIFY(book);
            QCOMPARE(book->sheet_count(), 13);
            QCOMPARE(book->sheet(0).name(), QStringLiteral("类型 Types"));
            QCOMPARE(book->sheet(11).name(), QStringLiteral("Sheet 11"));
            QCOMPARE(book->find_sheet(QStringLiteral("类型 TYPES")), 0);
            QCOMPARE(book->find_sheet(QStringLiteral("sheet 11")), 11);
            QCOMPARE(book->find_sheet(QStringLiteral(" blanks  around ")), 12);
            QCOMPARE(book->find_sheet(QStringLiteral("blanks around")), -1);
            QCOMPARE(book->sheet(0).row_count(), 25);
            QCOMPARE(book->sheet(0).column_count(), 4);
        }
        // BIFF5 sheet names go through the same code-page decoding as cell texts.
        const auto biff5 = open_own(QStringLiteral("gnumeric_biff5_936.xls"));
        QVERIFY(biff5);
        QCOMPARE(biff5->sheet(0).name(), QStringLiteral("数据 表"));
        QCOMPARE(biff5->sheet(1).name(), QStringLiteral("第二"));
    }

    void tolerates_a_compound_file_with_overlapping_chains() {
        VX_REQUIRE_FIXTURES("xls");
        // Its workbook stream runs through a sector of the mini stream; the cells are intact.
        OpenError error;
        QString message;
        const auto book = Workbook::open(
            vx::test::fixture_path(QStringLiteral("xls/corrupted_error.xls")), &error, &message);
        QVERIFY2(book, qPrintable(message));
        QCOMPARE(book->sheet_count(), 9);
        int texts = 0, numbers = 0;
        for (int i = 0; i < book->sheet_count(); ++i) {
            const vx::wb::Sheet& s = book->sheet(i);
            for (int r = 0; r < s.row_count(); ++r)
                for (int c = 0; c < s.column_count(); ++c) {
                    const vx::Value v = s.cell(r, c);
                    texts += v.kind() == vx::Value::Kind::Text;
                    numbers += v.kind() == vx::Value::Kind::Double;
                }
        }
        // Counting the texts and numbers on all nine sheets catches cells lost or read twice where
        // the damaged chains overlap.
        QCOMPARE(texts, 555);
        QCOMPARE(numbers, 786);
    }

    void open_errors_data() {
        // Every case uses the name book.xls, so text is refused here, unlike a .csv name which
        // would open as a table.
        QTest::addColumn<QByteArray>("content"); // written to a file; "<missing>" for none
        QTest::addColumn<OpenError>("error");
        QTest::newRow("missing") << QByteArray("<missing>") << OpenError::NotFound;
        QTest::newRow("empty") << QByteArray() << OpenError::NotWorkbook;
        QTest::newRow("text") << QByteArray("name,value\n1,2\n") << OpenError::NotWorkbook;
        // A 512-byte header with a signature and nothing behind it is damaged, not merely foreign.
        QTest::newRow("compound header only")
            << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0')
            << OpenError::Damaged;
        QTest::newRow("zip without directory")
            << QByteArray("PK\x03\x04garbage", 11) << OpenError::Damaged;
        // A zip with no entries is a readable container that holds no workbook, which is why it is
        // NotWorkbook. The cut-short zip above is Damaged.
        QTest::newRow("empty zip")
            << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << OpenError::NotWorkbook;
        QTest::newRow("BIFF2 worksheet")
            << QByteArray::fromHex("090004000200100000000a000000") << OpenError::NotWorkbook;
    }
    // Each refusal must return null, set the matching error and give a non-empty message.
    void open_errors() {
        QFETCH(QByteArray, content);
        QFETCH(OpenError, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xls"));
        if (content != "<missing>") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        OpenError got = OpenError::None;
        QString message;
        QCOMPARE(Workbook::open(path, &got, &message), nullptr);
        QCOMPARE(got, error);
        QVERIFY(!message.isEmpty());
    }

    // A workbook stream (here without its container, which the reader accepts) whose
    // sheet list names the same records over and over: refused, not read for ever.
    void sheets_sharing_records_are_refused() {
        auto record = [](quint16 type, const QByteArray& body) {
            QByteArray r;
            r.append(char(type & 0xFF)).append(char(type >> 8));
            r.append(char(body.size() & 0xFF)).append(char(body.size() >> 8));
            return r + body;
        };
        auto u16 = [](quint16 v) {
            return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
        };
        auto u32 = [&](quint32 v) { return u16(quint16(v)) + u16(quint16(v >> 16)); };
        // All 3000 sheet entries point at one 5000-row sheet, so reading each entry in turn would
        // mean fifteen million cells. The reader must see the shared offset and refuse.
        const int sheets = 3000;
        const QByteArray bof_globals =
            record(0x0809, u16(0x0600) + u16(0x0005) + QByteArray(12, '\0'));
        // Each sheet-list record is 13 bytes: a 4-byte header, a 4-byte offset, 2 flag bytes, then
        // the length, the flag and the single name character. 3000 of them make 39000 bytes.
        const qsizetype sheet_list = sheets * (4 + 4 + 2 + 1 + 1 + 1);
        const quint32 sheet_at = quint32(bof_globals.size() + sheet_list + 4);
        QByteArray stream = bof_globals;
        for (int i = 0; i < sheets; ++i)
            stream +=
                record(0x0085, u32(sheet_at) + u16(0) + QByteArray(1, 1) + QByteArray(1, 0) + "s");
        stream += record(0x000A, {});
        QCOMPARE(quint32(stream.size()), sheet_at);
        stream += record(0x0809, u16(0x0600) + u16(0x0010) + QByteArray(12, '\0'));
        for (int r = 0; r < 5000; ++r)
            stream += record(0x0203, u16(quint16(r)) + u16(0) + u16(0) + QByteArray(8, '\0'));
        stream += record(0x000A, {});
        OpenError error = OpenError::None;
        QString message;
        QCOMPARE(Workbook::open_bytes(stream, &error, &message), nullptr);
        QCOMPARE(error, OpenError::Damaged);
        // One reference to the same records reads normally.
        QByteArray one =
            bof_globals +
            record(0x0085, u32(0) + u16(0) + QByteArray(1, 1) + QByteArray(1, 0) + "s") +
            record(0x000A, {});
        // The first build of one uses offset 0 only to learn the globals' size. The offset field
        // has a fixed width, so the rebuilt stream is the same size and the sheet follows at.
        const quint32 at = quint32(one.size());
        one = bof_globals +
              record(0x0085, u32(at) + u16(0) + QByteArray(1, 1) + QByteArray(1, 0) + "s") +
              record(0x000A, {}) + stream.mid(sheet_at);
        const auto book = Workbook::open_bytes(one, &error, &message);
        QVERIFY2(book, qPrintable(message));
        QCOMPARE(book->sheet(0).name(), QStringLiteral("s"));
        QCOMPARE(book->sheet(0).row_count(), 5000);
        QCOMPARE(book->sheet(0).cell(4999, 0), vx::Value::real(0));

        // A NUMBER record holding infinity, which Excel cannot store, reads as #NUM!.
        const QByteArray inf = QByteArray::fromHex("000000000000f07f");
        QByteArray odd = one;
        // The stream ends with the 4-byte end record, so the 8 bytes before it are the last NUMBER
        // record's value, that of row 4999.
        odd.replace(odd.size() - 4 - 8, 8, inf);
        const auto odd_book = Workbook::open_bytes(odd, &error, &message);
        QVERIFY2(odd_book, qPrintable(message));
        QCOMPARE(odd_book->sheet(0).cell(4999, 0), vx::Value::text(QStringLiteral("#NUM!")));
    }

    // A sector chain that runs back on itself, in the allocation table and in the table of
    // the mini stream where small workbook streams live.
    void looping_sector_chains_are_refused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("table_at"); // header offset of the table's first sector number
        QTest::addColumn<int>("sector");
        QTest::addColumn<int>("next");
        QTest::newRow("FAT") << "writeexcel_biff8.xls" << 0x4C << 5 << 2;
        QTest::newRow("mini FAT") << "gnumeric_biff5_936.xls" << 0x3C << 10 << 3;
    }
    void looping_sector_chains_are_refused() {
        QFETCH(QString, file);
        QFETCH(int, table_at);
        QFETCH(int, sector);
        QFETCH(int, next);
        QByteArray data = read_all(kOwn + file);
        QVERIFY(!data.isEmpty());
        auto u32_at = [&](qsizetype at) {
            return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8 |
                   quint32(quint8(data[at + 2])) << 16 | quint32(quint8(data[at + 3])) << 24;
        };
        // The header field gives the table's first sector. The header fills the first 512 bytes,
        // so sector n starts at (n+1)*512, and each table entry is 4 bytes. For example, table
        // sector 0 and sector 5 give entry 532.
        const qsizetype table_sector = u32_at(table_at); // 512-byte sectors in both files
        const qsizetype entry = (table_sector + 1) * 512 + sector * 4;
        // This precondition checks that the fixture's chain steps from sector to sector+1.
        // Pointing it back at the earlier next makes it revisit sectors it has already passed.
        QVERIFY(u32_at(entry) == quint32(sector + 1)); // the chain went on to the next sector
        for (int i = 0; i < 4; ++i)
            data[entry + i] = char((next >> (8 * i)) & 0xFF);
        OpenError error = OpenError::None;
        QString message;
        QCOMPARE(Workbook::open_bytes(data, &error, &message), nullptr);
        QCOMPARE(error, OpenError::Damaged);
        // The message must name the loop, which tells this refusal apart from other kinds of
        // damage.
        QVERIFY2(message.contains(QStringLiteral("loop")), qPrintable(message));
    }

    // Damaged copies of real files: cut short, and with bytes changed at random. Every
    // one must open or fail with a message; none may crash or hang.
    void damaged_files_data() {
        QTest::addColumn<QString>("file");
        for (const char* f : {"sheetjs_biff8.xls", "gnumeric_biff5_936.xls", "sheetjs_shared.xlsx",
                              "gnumeric_types.xlsx"})
            QTest::newRow(f) << kOwn + QString::fromLatin1(f);
    }
    void damaged_files() {
        QFETCH(QString, file);
        // The fixed seed makes the same damaged copies every run, so a failure can be reproduced.
        const QByteArray good = read_all(file);
        QVERIFY(!good.isEmpty());
        std::mt19937 rng(12345);
        int opened = 0, refused = 0;
        auto attempt = [&](const QByteArray& data) {
            OpenError error = OpenError::None;
            QString message;
            if (Workbook::open_bytes(data, &error, &message)) {
                ++opened;
            } else {
                ++refused;
                QVERIFY(error != OpenError::None);
                QVERIFY(!message.isEmpty());
            }
        };
        // Cuts run from 0, the empty file, up to 63/64 of the file.
        for (int cut = 0; cut < 64; ++cut)
            attempt(good.left(good.size() * cut / 64));
        for (int round = 0; round < 300; ++round) {
            QByteArray bad = good;
            // Between 1 and 8 bytes, picked at random, are overwritten with random values. The
            // same spot can be hit twice.
            const int changes = 1 + int(rng() % 8);
            for (int i = 0; i < changes; ++i)
                bad[qsizetype(rng() % quint32(bad.size()))] = char(rng());
            attempt(bad);
        }
        // 64 cuts plus 300 altered copies make 364 attempts, and each one must have either opened
        // or been refused.
        QVERIFY(opened + refused == 364);
    }
};

QTEST_GUILESS_MAIN(TestWorkbook)
#include "test_workbook.moc"
