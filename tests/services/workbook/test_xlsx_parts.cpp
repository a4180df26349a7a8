// .xlsx packages made to order: hostile parts, the date system, elapsed-time formats, and
// reading a workbook in part (the sheet list and sizes, the header row).

#include "services/workbook/workbook.h"
#include "xlsx_package.h"

#include <QTest>

using vx::test::sheet_xml;
using vx::test::styles_with_format;
using vx::test::XlsxParts;
using vx::wb::OpenError;
using vx::wb::ReadScope;
using vx::wb::Workbook;

namespace {

// Opens the package's zip bytes. Message and error go to locals first, so callers may pass null
// for either and still get a scoped read.
std::unique_ptr<Workbook> open(const XlsxParts& parts, QString* message = nullptr,
                               OpenError* error = nullptr, const ReadScope& scope = {}) {
    OpenError e = OpenError::None;
    QString m;
    auto book = Workbook::open_bytes(parts.zip(), &e, &m, scope);
    if (message) *message = m;
    if (error) *error = e;
    return book;
}

// Ten levels of ten: a few hundred bytes naming 10^9 characters.
QByteArray entity_bomb(const QByteArray& root) {
    // e0 is three characters, and each later entity holds ten references to the one before. So e9
    // stands for 10^9 copies of e0, while the declaration stays a few hundred bytes.
    QByteArray dtd = "<!DOCTYPE " + root + " [<!ENTITY e0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&e" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>";
}

} // namespace

class TestXlsxParts : public QObject {
    Q_OBJECT
private slots:
    // A part that declares a document type is refused at once, wherever it is; the
    // expansion is never started.
    void document_types_are_refused_data() {
        // One row per part the DTD is planted in.
        QTest::addColumn<QByteArray>("part");
        for (const char* p : {"rels", "workbook", "styles", "shared strings", "sheet"})
            QTest::newRow(p) << QByteArray(p);
    }
    void document_types_are_refused() {
        QFETCH(QByteArray, part);
        XlsxParts parts;
        // A styles part, one shared string and a sheet cell that uses it, so the styles and shared
        // strings parts are really read.
        parts.styles = styles_with_format("0.00");
        parts.shared_strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                               "2006/main\"><si><t>a</t></si></sst>";
        parts.sheet = sheet_xml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        QVERIFY(open(parts)); // sound without the DTD
        // Any row name other than the four listed selects the shared strings part.
        QByteArray* target = part == "rels"       ? &parts.root_rels
                             : part == "workbook" ? &parts.workbook
                             : part == "styles"   ? &parts.styles
                             : part == "sheet"    ? &parts.sheet
                                                  : &parts.shared_strings;
        // The root element is found at the first '<', skipping an XML declaration if the part
        // opens with one.
        const qsizetype root_at = target->indexOf('<', target->startsWith("<?") ? 2 : 0);
        // The name runs up to the first blank, so the root must carry an attribute; the DOCTYPE
        // has to name the root.
        const QByteArray root =
            target->mid(root_at + 1, target->indexOf(' ', root_at) - root_at - 1);
        // The DTD is inserted just before the root element.
        target->replace(root_at, 0, entity_bomb(root));
        // A reference to e9 goes just before the last end tag, inside the root, so a reader that
        // expanded entities would meet the whole expansion.
        target->replace(target->lastIndexOf("</"), 0, "&e9;");
        QString message;
        OpenError error = OpenError::None;
        // Refusal must come as Damaged, with a message naming the DTD.
        QCOMPARE(open(parts, &message, &error), nullptr);
        QCOMPARE(error, OpenError::Damaged);
        QVERIFY2(message.contains(QStringLiteral("DTD")), qPrintable(message));
    }

    // Sizes the zip directory states are checked before anything is read or allocated.
    void zip_sizes_are_bounded() {
        XlsxParts parts;
        QByteArray zip = parts.zip();
        // The sheet member claims 3 GB inflated from a few bytes stored.
        const qsizetype entry = zip.lastIndexOf("xl/worksheets/sheet1.xml") - 46;
        // The central directory signature confirms that the offset is right.
        QCOMPARE(zip.mid(entry, 4), QByteArray("PK\x01\x02", 4));
        QByteArray bomb = zip;
        // Offset 10 of the central header is the compression method, and 8 means deflate.
        bomb[entry + 10] = 8; // deflated
        // Offset 24 is the little-endian uncompressed size. Setting only its top byte gives
        // 0xC0000000, that is 3,221,225,472 bytes.
        for (int i = 0; i < 4; ++i)
            bomb[entry + 24 + i] = char(i == 3 ? 0xC0 : 0); // 3 GB
        OpenError error = OpenError::None;
        QString message;
        QCOMPARE(Workbook::open_bytes(bomb, &error, &message), nullptr);
        QCOMPARE(error, OpenError::Damaged);
        // A directory that claims 65,535 entries in a few hundred bytes.
        QByteArray many = zip;
        // The end-of-central-directory record sits at the end of the archive, hence the last
        // match.
        const qsizetype eocd = many.lastIndexOf(QByteArray("PK\x05\x06", 4));
        // Offsets 8 and 10 hold the entry counts on this disk and in total; 0xFFFF in each claims
        // 65,535 entries.
        many[eocd + 8] = many[eocd + 9] = many[eocd + 10] = many[eocd + 11] = char(0xFF);
        // The error and message variables are reused, so this second open must fail on its own
        // merits.
        QCOMPARE(Workbook::open_bytes(many, &error, &message), nullptr);
        QCOMPARE(error, OpenError::Damaged);
    }

    // The date system is the workbook's own workbookPr; an element of that name in another
    // namespace (extensions carry such) does not count, whichever comes last.
    void date_system_from_the_workbooks_own_properties_data() {
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<int>("year");
        // An extension's workbookPr in another namespace, stating the 1900 system.
        const QByteArray ext = "<extLst><ext uri=\"{x}\"><mx:workbookPr "
                               "xmlns:mx=\"http://schemas.microsoft.com/office/mac/excel/2008/"
                               "main\" date1904=\"0\"/></ext></extLst>";
        // The serial 36526 is 1 January 2000 in the 1900 system and 2 January 2004 in the 1904
        // system, which starts 1462 days later.
        QTest::newRow("1900") << QByteArray() << 2000;
        QTest::newRow("1904") << QByteArray("<workbookPr date1904=\"1\"/>") << 2004;
        // "true" counts as well as "1", and the extension element after it, stating 0, does not
        // override it.
        QTest::newRow("1904 with extension") << "<workbookPr date1904=\"true\"/>" + ext << 2004;
        // The extension now states 1904, but it is in the wrong namespace, so the 1900 system
        // holds.
        QTest::newRow("extension alone") << QByteArray(ext).replace("\"0\"", "\"1\"") << 2000;
        // The main namespace under a prefix counts like the default one.
        QTest::newRow("prefixed main namespace")
            << QByteArray("<x:workbookPr xmlns:x=\"http://schemas.openxmlformats.org/"
                          "spreadsheetml/2006/main\" date1904=\"1\"/>")
            << 2004;
    }
    void date_system_from_the_workbooks_own_properties() {
        QFETCH(QByteArray, properties);
        QFETCH(int, year);
        XlsxParts parts;
        // The properties are inserted just before <sheets> in the workbook part.
        parts.workbook.replace("<sheets>", properties + "<sheets>");
        // A date format on style 1 makes the serial read as a DateTime.
        parts.styles = styles_with_format("yyyy-mm-dd");
        parts.sheet = sheet_xml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>36526</v></c></row>");
        QString message;
        const auto book = open(parts, &message);
        QVERIFY2(book, qPrintable(message));
        const vx::Value v = book->sheet(0).cell(0, 0);
        QCOMPARE(v.kind(), vx::Value::Kind::DateTime);
        QCOMPARE(v.as_datetime().year, year);
        QCOMPARE(v.as_datetime().month, 1);
        // The 1904 rows land on 2 January, the other rows on 1 January.
        QCOMPARE(v.as_datetime().day, year == 2004 ? 2 : 1);
    }

    // Elapsed-time formats count hours, minutes or seconds past a day: "36:00:00", never a
    // day of January 1900. A/P marks a time of day.
    void elapsed_times_shown_as_excel_shows_them_data() {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<vx::Value>("value");
        QTest::addColumn<QString>("shown");
        // Elapsed formats yield text cells, not numbers or dates, and the display text is that
        // same string.
        auto text = [](const char* s) { return vx::Value::text(QString::fromUtf8(s)); };
        // 1.5 days are 36 hours.
        QTest::newRow("[h]:mm:ss")
            << QByteArray("[h]:mm:ss") << QByteArray("1.5") << text("36:00:00") << "36:00:00";
        // 0.0625 of a day is 90 minutes.
        QTest::newRow("[mm]:ss") << QByteArray("[mm]:ss") << QByteArray("0.0625") << text("90:00")
                                 << "90:00";
        // Half a day is 43,200 seconds.
        QTest::newRow("[s]") << QByteArray("[s]") << QByteArray("0.5") << text("43200") << "43200";
        // This serial is 24 hours, 29 minutes and 50 seconds. [h]:mm shows 24:29, dropping the
        // seconds rather than rounding up to 24:30.
        QTest::newRow("[h]:mm counts minutes whole")
            << QByteArray("[h]:mm") << QByteArray("1.0207175925925926") << text("24:29") << "24:29";
        // The serial is a hair under 5 seconds; shown to hundredths it rounds to 05.00.
        QTest::newRow("[hh]:mm:ss.00")
            << QByteArray("[hh]:mm:ss.00") << QByteArray("0.0000578703703") << text("00:00:05.00")
            << "00:00:05.00";
        // A negative serial stays a real value and is shown as "-1".
        QTest::newRow("negative stays a number")
            << QByteArray("[h]:mm:ss") << QByteArray("-1") << vx::Value::real(-1) << "-1";
        // 0.75 of a day is 18:00. A/P makes it a time of day on day zero, 30 December 1899, shown
        // as 18:00:00.
        QTest::newRow("h:mm A/P is a time of day")
            << QByteArray("h:mm A/P") << QByteArray("0.75")
            << vx::Value::datetime({1899, 12, 30, 18, 0, 0, 0}) << "18:00:00";
        // 2.25 days are 54 hours.
        QTest::newRow("built-in 46")
            << QByteArray("#46") << QByteArray("2.25") << text("54:00:00") << "54:00:00";
    }
    void elapsed_times_shown_as_excel_shows_them() {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, serial);
        QFETCH(vx::Value, value);
        QFETCH(QString, shown);
        XlsxParts parts;
        // A code starting with '#' names a built-in format id. Style 1 refers to it directly, with
        // no numFmts entry of its own.
        parts.styles = code.startsWith('#')
                           ? "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                             "2006/main\"><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"" +
                                 code.mid(1) + "\"/></cellXfs></styleSheet>"
                           : styles_with_format(code);
        // s="1" picks the second xf, the one that carries the format.
        parts.sheet = sheet_xml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>" + serial + "</v></c></row>");
        QString message;
        const auto book = open(parts, &message);
        QVERIFY2(book, qPrintable(message));
        QCOMPARE(book->sheet(0).cell(0, 0), value);
        QCOMPARE(book->sheet(0).display_text(0, 0), shown);
    }

    // Sheet markup as any XML reader reads it: references, CDATA, comments, a byte order
    // mark, another encoding; and what a sound reader refuses.
    void sheet_markup_data() {
        QTest::addColumn<QByteArray>("part"); // the whole sheet part
        QTest::addColumn<QString>("a1");      // "" when the part must be refused
        const QByteArray head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/"
                                "spreadsheetml/2006/main\"><sheetData><row r=\"1\">";
        const QByteArray tail = "</row></sheetData></worksheet>";
        // Wraps the text in an inline string cell A1, so the cell's value is exactly the parsed
        // text.
        auto inline_cell = [&](const QByteArray& t) {
            return head + "<c r=\"A1\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>" + tail;
        };
        // Character references decode to their characters, in decimal and hex alike.
        QTest::newRow("references")
            << inline_cell("&lt;a&gt; &amp; &#x4E2D;&#25991;&quot;") << "<a> & 中文\"";
        // CDATA content is taken literally and joins the text around it.
        QTest::newRow("CDATA") << inline_cell("x<![CDATA[<&>]]>y") << "x<&>y";
        // Comments and processing instructions vanish, even when they contain markup.
        QTest::newRow("comment and instruction") << inline_cell("a<!-- <c> -->b<?pi x?>c") << "abc";
        QTest::newRow("byte order mark and declaration")
            << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + inline_cell("bom")
            << "bom";
        // A little-endian byte order mark, followed by the document's UTF-16 code units copied as
        // they lie in memory.
        QByteArray utf16("\xFF\xFE", 2);
        const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") +
                            QString::fromUtf8(inline_cell("宽字符"));
        utf16 += QByteArray(reinterpret_cast<const char*>(doc.utf16()), doc.size() * 2);
        QTest::newRow("UTF-16") << utf16 << "宽字符";
        // Single quotes and blanks around '=' and before '>' are all legal.
        QTest::newRow("attribute quotes and blanks")
            << head + "<c r = 'A1' t=\"inlineStr\" ><is><t>q</t></is></c>" + tail << "q";
        // &#x41; is 'A' and &#83; is 'S', so r is A1 and t is inlineStr. The quoted 'a/>b' must
        // not end the tag.
        QTest::newRow("references, '>' and '/' in attributes")
            << head + "<c r=\"&#x41;1\" x='a/>b' t=\"inline&#83;tr\"><is><t>r</t></is></c>" + tail
            << "r";
        // The <v> element is closed by </c>, which is not well-formed.
        QTest::newRow("mismatched tags") << head + "<c r=\"A1\"><v>1</c>" + tail << "";
        // &nbsp; is undefined in XML without a DTD.
        QTest::newRow("unknown entity") << inline_cell("&nbsp;") << "";
        // Reading ends with the cells (</sheetData>): damage is found up to there.
        QTest::newRow("cut short") << inline_cell("x").chopped(30) << "";
        // An empty worksheet root comes before the real one.
        QTest::newRow("two roots") << "<worksheet/>" + inline_cell("x") << "";
        // An unquoted attribute value is not well-formed.
        QTest::newRow("unquoted attribute") << head + "<c r=A1><v>1</v></c>" + tail << "";
    }
    void sheet_markup() {
        QFETCH(QByteArray, part);
        QFETCH(QString, a1);
        XlsxParts parts;
        parts.sheet = part;
        QString message;
        OpenError error = OpenError::None;
        const auto book = open(parts, &message, &error);
        // An empty expectation means the open must fail as Damaged.
        if (a1.isEmpty()) {
            QCOMPARE(book, nullptr);
            QCOMPARE(error, OpenError::Damaged);
            return;
        }
        QVERIFY2(book, qPrintable(message));
        QCOMPARE(book->sheet(0).cell(0, 0), vx::Value::text(a1));
    }

    // A sheet far larger than one inflated slice: tags, texts and references cut at slice
    // boundaries all arrive whole.
    void large_sheet_read_whole() {
        QByteArray rows;
        const int count = 20000;
        for (int r = 1; r <= count; ++r) {
            const QByteArray n = QByteArray::number(r);
            // Every row mixes multi-byte UTF-8 with entity and character references, so slice
            // boundaries can fall inside them.
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>行&amp;" + n +
                    "&#x4E2D;</t></is></c><c r=\"B" + n + "\"><v>" + n + ".5</v></c></row>";
        }
        XlsxParts parts;
        parts.sheet = sheet_xml(rows);
        // Guards the fixture itself: the part must exceed three times 256 KiB, that is 786,432
        // bytes.
        QVERIFY(parts.sheet.size() > 3 * 256 * 1024);
        QString message;
        const auto book = open(parts, &message);
        QVERIFY2(book, qPrintable(message));
        const vx::wb::Sheet& s = book->sheet(0);
        QCOMPARE(s.row_count(), count);
        // Two cells per row, none lost or doubled at a boundary.
        QCOMPARE(s.cell_count(), 2 * count);
        for (int r = 0; r < count; ++r) {
            // &amp; and &#x4E2D; arrive as '&' and '中', and B holds r + 1.5, for example 1.5 in
            // the first row. QFAIL names the first row that differs instead of asserting 40,000
            // times.
            if (s.cell(r, 0) != vx::Value::text(QStringLiteral("行&%1中").arg(r + 1)) ||
                s.cell(r, 1) != vx::Value::real(r + 1.5))
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(r + 1)));
        }
    }

    // Listing sheets reads no cells: sizes come from the dimension record, or from a pass
    // that counts; the header row is read without the rows below, its shared strings
    // without the rest of the table.
    void read_in_part() {
        XlsxParts parts;
        // A second sheet entry refers to the same relationship id, so two entries share one part.
        parts.workbook.replace("</sheets>", "<sheet name=\"T\" sheetId=\"2\" r:id=\"rId1\"/>"
                                            "</sheets>");
        // The second string is rich text: its runs join to "score", and the phonetic run x is not
        // part of it.
        parts.shared_strings =
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<si><t>name</t></si><si><r><t>sco</t></r><r><t>re</t></r><rPh><t>x</t></rPh></si>"
            "<si><t>third</t></si></sst>";
        // Row 1 is the header, using strings 0 and 1. Rows 2 to 50 hold string 2 in A and the row
        // number in C, leaving B empty.
        QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                          "<c r=\"B1\" t=\"s\"><v>1</v></c></row>";
        for (int r = 2; r <= 50; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
                    "\" t=\"s\"><v>2</v></c><c r=\"C" + QByteArray::number(r) + "\"><v>" +
                    QByteArray::number(r) + "</v></c></row>";
        // The dimension A1:C50 states 50 rows and 3 columns without any cell being read.
        parts.sheet = sheet_xml(rows, "<dimension ref=\"A1:C50\"/>");
        // Two sheet entries share one part: refused as before.
        QVERIFY(!open(parts));
        // The duplicate entry is removed again, so sheet S alone remains.
        parts.workbook.replace("<sheet name=\"T\" sheetId=\"2\" r:id=\"rId1\"/>", "");

        // Every scope must keep the sheet's name and its 50 x 3 size; only the cell count and
        // whether the sheet is complete change.
        auto check = [&](const ReadScope& scope, int cells, bool complete) {
            QString message;
            OpenError error;
            const auto book = open(parts, &message, &error, scope);
            QVERIFY2(book, qPrintable(message));
            const vx::wb::Sheet& s = book->sheet(0);
            QCOMPARE(s.name(), QStringLiteral("S"));
            QCOMPARE(s.row_count(), 50);
            QCOMPARE(s.column_count(), 3);
            QCOMPARE(s.cell_count(), cells);
            QCOMPARE(s.complete(), complete);
            if (cells > 0) {
                QCOMPARE(s.display_text(0, 0), QStringLiteral("name"));
                QCOMPARE(s.display_text(0, 1), QStringLiteral("score"));
            }
        };
        // With 0 as the first value no rows are read, so there are no cells and the sheet is not
        // complete.
        check({0, -1}, 0, false);
        // With 1, the header row alone is read: A1 and B1, whose shared strings must still
        // resolve, including the joined runs.
        check({1, -1}, 2, false);
        // With -1 in both values everything is read: 2 header cells plus 2 in each of 49 rows make
        // 100, and the sheet is complete.
        check({-1, -1}, 2 + 49 * 2, true);
        // Without a dimension record the size is counted.
        parts.sheet = sheet_xml(rows);
        // The counted size must equal the one the dimension stated.
        check({0, -1}, 0, false);
        // The scope's sheet alone is read.
        check({-1, 1}, 0, false);
    }
};

QTEST_GUILESS_MAIN(TestXlsxParts)
#include "test_xlsx_parts.moc"
