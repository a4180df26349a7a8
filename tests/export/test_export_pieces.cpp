// The parts of the exports that need no window: cell offsets, the statement texts and
// the literals that go into them.

#include "export/access_statements.h"
#include "export/cell_offset.h"

#include <QTest>

using namespace vx;

// Only plain functions and InsertBuilder are exercised here, so QTEST_GUILESS_MAIN at the end
// starts no widget machinery.
class TestExportPieces : public QObject {
    Q_OBJECT
private slots:
    void cell_offset_moves_data();
    void cell_offset_moves();
    void access_names_data();
    void access_names();
    void text_lengths_data();
    void text_lengths();
    void numeric_literals_data();
    void numeric_literals();
    void insert_statement_quotes_and_orders_values();
    void column_statements();
};

// Column letters count from A = 1 with no zero digit. Moving A by 25 gives Z, by 26 gives AA and
// by 51 gives AZ. Since ZZ is 26*26 + 26 = 702, A plus 701 gives ZZ and A plus 702 gives AAA.
void TestExportPieces::cell_offset_moves_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same cell") << "A1" << 0 << 0 << "A1";
    QTest::newRow("to Z") << "A1" << 25 << 0 << "Z1";
    QTest::newRow("to AA") << "A1" << 26 << 0 << "AA1";
    QTest::newRow("to AZ") << "A1" << 51 << 0 << "AZ1";
    QTest::newRow("to ZZ") << "A1" << 701 << 0 << "ZZ1";
    QTest::newRow("to AAA") << "A1" << 702 << 0 << "AAA1";
    QTest::newRow("rows down") << "A1" << 2 << 5 << "C6";
    // Lower-case letters are read as upper case, and the result comes back in upper case.
    QTest::newRow("lower case read") << "ab12" << 1 << 0 << "AC12";
    // Row 0 and column 0 are written as nothing, so A1 moved up one row loses its digits and A1
    // moved left one column loses its letters; an address with no digits starts from row 0.
    QTest::newRow("row 0 has no digits") << "A1" << 0 << -1 << "A";
    QTest::newRow("no row part") << "B" << 0 << 3 << "B3";
    QTest::newRow("column 0 has no letters") << "A1" << -1 << 0 << "1";
}

void TestExportPieces::cell_offset_moves() {
    QFETCH(QString, address);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, expected);
    QCOMPARE(cell_offset(address, columns, rows), expected);
}

// Both checks accept 1 to 64 characters and let an apostrophe through. They refuse a leading blank
// of either width, square brackets, a period, '!', a grave accent and control characters. The
// table check also refuses any name that starts with MSys in any case.
void TestExportPieces::access_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("field"); // valid as a field name
    QTest::addColumn<bool>("table"); // valid as the export's table
    QTest::newRow("plain") << "客户表" << true << true;
    QTest::newRow("inner space") << "my table" << true << true;
    QTest::newRow("apostrophe is allowed") << "O'Neil" << true << true;
    QTest::newRow("64 characters") << QString(64, QLatin1Char('x')) << true << true;
    QTest::newRow("65 characters") << QString(65, QLatin1Char('x')) << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("leading space") << " t" << false << false;
    QTest::newRow("leading ideographic space") << QStringLiteral("\u3000t") << false << false;
    // Square brackets would clash with the brackets that the statements put round every name.
    QTest::newRow("closing bracket") << "a] ; DROP TABLE [b" << false << false;
    QTest::newRow("opening bracket") << "a[b" << false << false;
    QTest::newRow("period") << "No." << false << false;
    QTest::newRow("exclamation") << "a!b" << false << false;
    QTest::newRow("grave accent") << "a`b" << false << false;
    QTest::newRow("control character") << "a\tb" << false << false;
    QTest::newRow("catalog table") << "MSysObjects" << true << false;
    QTest::newRow("catalog prefix any case") << "msysx" << true << false;
}

void TestExportPieces::access_names() {
    QFETCH(QString, name);
    // QTEST compares the result against the data column of the given name.
    QTEST(is_valid_access_name(name), "field");
    QTEST(is_valid_table_name(name), "table");
}

void TestExportPieces::text_lengths_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("length"); // 0 = refused
    QTest::newRow("default") << "30" << 30;
    // Blanks are trimmed and full-width digits count as ASCII ones, giving 50.
    QTest::newRow("blanks and full-width digits") << QStringLiteral(" \uFF15\uFF10 ") << 50;
    QTest::newRow("largest") << "255" << 255;
    QTest::newRow("too long for text") << "256" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("fraction") << "12.5" << 0;
    // Only a string made wholly of digits counts, so text after the number refuses the length
    // rather than being cut off.
    QTest::newRow("trailing statement text") << "30) NOT NULL" << 0;
}

void TestExportPieces::text_lengths() {
    QFETCH(QString, typed);
    QFETCH(int, length);
    QCOMPARE(parse_text_length(typed).value_or(0), length);
}

void TestExportPieces::numeric_literals_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("literal"); // empty = not a number
    QTest::newRow("integer") << "7"
                             << "7";
    // The ideographic space is trimmed as well as the ASCII one.
    QTest::newRow("blanks trimmed") << QStringLiteral("\u3000 12.5 ") << "12.5";
    QTest::newRow("empty is NULL") << ""
                                   << "NULL";
    QTest::newRow("blank only is NULL") << "  "
                                        << "NULL";
    // All eleven digits are kept rather than turning into exponent form.
    QTest::newRow("phone number keeps every digit") << "13912345678"
                                                    << "13912345678";
    QTest::newRow("full-width") << QStringLiteral("\uFF0D\uFF13") << "-3";
    // Numbers are rewritten, not copied, so the exponent form comes out as 1500.
    QTest::newRow("exponent") << "1.5e3"
                              << "1500";
    QTest::newRow("text") << "abc"
                          << "";
    QTest::newRow("number then text") << "12kg"
                                      << "";
    QTest::newRow("statement text") << "1); DROP TABLE [t]"
                                    << "";
    // Past the range of a double, either way: not stored rather than stored as 0 or inf.
    QTest::newRow("underflow") << "1e-400"
                               << "";
    QTest::newRow("full-width underflow")
        << QStringLiteral("\uFF12\uFF45\uFF0D\uFF14\uFF10\uFF10") << "";
    QTest::newRow("overflow") << "-1e400"
                              << "";
    // A value that is zero as written stays 0. Only a nonzero value that would become 0 or
    // infinity is refused, and the smallest subnormal still counts as nonzero.
    QTest::newRow("zero with a large exponent") << "0.000e-400"
                                                << "0";
    QTest::newRow("smallest subnormal") << "5e-324"
                                        << "5e-324";
}

void TestExportPieces::numeric_literals() {
    QFETCH(QString, cell);
    QFETCH(QString, literal);
    // A refusal comes back as an empty optional, which value_or turns into the empty string that
    // the table uses for it.
    QCOMPARE(numeric_literal(cell).value_or(QString()), literal);
}

void TestExportPieces::insert_statement_quotes_and_orders_values() {
    // The table and column names are fixed once. Each row is start_row, then one add call per
    // column in order, then finish_row, which returns the whole statement.
    InsertBuilder b(QStringLiteral("t"),
                    {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    b.start_row();
    // Text goes into single quotes with each apostrophe doubled, and literals go in as given.
    b.add_text(QStringLiteral("it's 'x'"));
    b.add_literal(QStringLiteral("1"));
    b.add_literal(QStringLiteral("NULL"));
    QCOMPARE(b.finish_row(),
             QStringLiteral("INSERT INTO [t] ([A], [B], [C]) VALUES('it''s ''x''', 1, NULL)"));
    // The buffer is reused: nothing of the previous row remains.
    b.start_row();
    // Empty text becomes '' and not NULL.
    b.add_text(QString());
    b.add_literal(QStringLiteral("2"));
    b.add_literal(QStringLiteral("3"));
    QCOMPARE(b.finish_row(), QStringLiteral("INSERT INTO [t] ([A], [B], [C]) VALUES('', 2, 3)"));
}

void TestExportPieces::column_statements() {
    QCOMPARE(add_column_statement(QStringLiteral("t"), QStringLiteral("名称"), 30, false),
             QStringLiteral("ALTER TABLE [t] ADD [名称] VARCHAR(30)"));
    // A numeric column with the last argument true gets NOT NULL UNIQUE after DOUBLE, the form a
    // key column takes.
    QCOMPARE(add_column_statement(QStringLiteral("t"), QStringLiteral("金额"), 0, true),
             QStringLiteral("ALTER TABLE [t] ADD [金额] DOUBLE NOT NULL UNIQUE"));
    // The given folder gets temp.mdb appended as the database file.
    QCOMPARE(access_connect_string(QStringLiteral("/opt/vx")),
             QStringLiteral("ODBC;DBQ=/opt/vx/temp.mdb;Driver={Microsoft Access Driver (*.mdb)}; "
                            "MaxBufferSize=10240"));
}

QTEST_GUILESS_MAIN(TestExportPieces)
#include "test_export_pieces.moc"
