// Cell addresses as every part of the program reads and writes them: 1-based rows and
// columns, row first.

#include "services/common/cell_address.h"

#include <QTest>

using namespace vx;

// Checks column letters both ways, and parsing of single cells and ranges into CellAddress with
// row first, both 1-based.
class TestCellAddress : public QObject {
    Q_OBJECT
private slots:
    void letters_both_ways_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("letters");
        QTest::newRow("A") << 1 << "A";
        QTest::newRow("Z") << 26 << "Z";
        // 27 = 1×26 + 1, so AA: after Z the letters carry over as in base 26 with no zero digit.
        QTest::newRow("AA") << 27 << "AA";
        QTest::newRow("AZ") << 52 << "AZ";
        QTest::newRow("BA") << 53 << "BA";
        QTest::newRow("IV, last of an .xls") << 256 << "IV";
        // 702 = 26×26 + 26 is ZZ, the last two-letter column; 703 starts the three-letter ones.
        QTest::newRow("ZZ") << 702 << "ZZ";
        QTest::newRow("AAA") << 703 << "AAA";
        QTest::newRow("XFD, last of an .xlsx") << 16384 << "XFD";
    }
    void letters_both_ways() {
        QFETCH(int, column);
        QFETCH(QString, letters);
        QCOMPARE(column_letters(column), letters);
        QCOMPARE(column_number(letters), column);
        // Lower-case letters give the same number.
        QCOMPARE(column_number(letters.toLower()), column);
    }

    void not_columns() {
        // Column 0 has no letters. Empty text, a column past XFD, trailing digits or full-width
        // letters all give 0.
        QCOMPARE(column_letters(0), QString());
        QCOMPARE(column_number(QString()), 0);
        QCOMPARE(column_number(QStringLiteral("XFE")), 0);
        QCOMPARE(column_number(QStringLiteral("A1")), 0);
        QCOMPARE(column_number(QStringLiteral("Ａ")), 0);
    }

    void ranges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cell");  // also a single cell
        QTest::addColumn<bool>("range"); // a range (or one cell)
        QTest::addColumn<int>("row1");
        QTest::addColumn<int>("column1");
        QTest::addColumn<int>("row2");
        QTest::addColumn<int>("column2");
        QTest::newRow("A1") << "A1" << true << true << 1 << 1 << 1 << 1;
        // A header cell of the wizard: row 1, column 2 (never row 2, column 1).
        QTest::newRow("B1") << "B1" << true << true << 1 << 2 << 1 << 2;
        QTest::newRow("absolute") << "$AB$12" << true << true << 12 << 28 << 12 << 28;
        QTest::newRow("lower case, blanks") << " c3 " << true << true << 3 << 3 << 3 << 3;
        QTest::newRow("last cell")
            << "XFD1048576" << true << true << 1048576 << 16384 << 1048576 << 16384;
        QTest::newRow("range") << "B3:D9" << false << true << 3 << 2 << 9 << 4;
        QTest::newRow("corners swapped") << "D9:B3" << false << true << 3 << 2 << 9 << 4;
        // Crossed corners are sorted along each axis: B9:D3 gives rows 3 to 9 and columns B to D.
        QTest::newRow("crossed corners") << "B9:D3" << false << true << 3 << 2 << 9 << 4;
        // Rows start at 1, so A0 is no address.
        QTest::newRow("row 0") << "A0" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("past the rows") << "A1048577" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("past the columns") << "XFE1" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("no row") << "AB" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("no column") << "12" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("trailing junk") << "A1x" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("half a range") << "A1:" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("three corners") << "A1:B2:C3" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("empty") << "" << false << false << 0 << 0 << 0 << 0;
        QTest::newRow("full-width") << "Ａ１" << false << false << 0 << 0 << 0 << 0;
    }
    void ranges() {
        QFETCH(QString, text);
        QFETCH(bool, cell);
        QFETCH(bool, range);
        QFETCH(int, row1);
        QFETCH(int, column1);
        QFETCH(int, row2);
        QFETCH(int, column2);
        const auto a = parse_cell_address(text);
        // A range text fails parse_cell_address, while a one-cell text passes both parsers, as the
        // cell and range columns show.
        QCOMPARE(a.has_value(), cell);
        if (a) QCOMPARE(*a, (CellAddress{row1, column1}));
        const auto r = parse_cell_range(text);
        QCOMPARE(r.has_value(), range);
        if (r) QCOMPARE(*r, (CellRange{{row1, column1}, {row2, column2}}));
    }
};

QTEST_GUILESS_MAIN(TestCellAddress)
#include "test_cell_address.moc"
