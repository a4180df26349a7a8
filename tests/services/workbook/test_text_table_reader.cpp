// Delimited text as a one-sheet workbook: encodings, quoting, separators, which fields
// become numbers, and binary files named like text.

#include "services/workbook/workbook.h"
#include "sheet_cells.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using vx::Value;
using vx::wb::OpenError;
using vx::wb::Workbook;

// Each test writes its bytes to a file in one temporary directory and opens it by that file's
// name, so the extension given to open() is part of what is tested.
class TestTextTableReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Writes the bytes to a file called name in dir_ and opens that file with Workbook::open. The
    // reader's message is dropped, and error may be null when a test only checks whether a book
    // came back. A file that cannot be written stops the run, since every later check would be
    // meaningless.
    std::unique_ptr<Workbook> open(const QString& name, const QByteArray& bytes,
                                   OpenError* error = nullptr) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
        f.write(bytes);
        f.close();
        QString message;
        return Workbook::open(f.fileName(), error, &message);
    }

private slots:
    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The emoji lies outside the 16-bit range, so every encoding must carry a character that
        // takes a surrogate pair in UTF-16 and four bytes in UTF-8 and GB18030.
        const QString text = QStringLiteral("名称,数量\n甲乙😀,3\n");
        QStringEncoder gb("GB18030");
        QStringEncoder le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QStringEncoder be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-8") << text.toUtf8();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("UTF-16 LE") << QByteArray(le(text));
        QTest::newRow("UTF-16 BE") << QByteArray(be(text));
        QStringEncoder bare_le(QStringEncoder::Utf16LE);
        QStringEncoder bare_be(QStringEncoder::Utf16BE);
        // With no byte order mark, the reader has only the content to tell the two UTF-16 byte
        // orders apart.
        QTest::newRow("UTF-16 LE without BOM") << QByteArray(bare_le(text));
        QTest::newRow("UTF-16 BE without BOM") << QByteArray(bare_be(text));
        QTest::newRow("GB18030") << QByteArray(gb(text));
    }
    void encodings() {
        QFETCH(QByteArray, bytes);
        auto book = open("数据.csv", bytes);
        QVERIFY(book);
        QCOMPARE(book->sheet_count(), 1);
        const auto& s = book->sheet(0);
        // The sheet takes the file's name without its extension.
        QCOMPARE(s.name(), QString("数据"));
        QCOMPARE(s.cell(0, 0), Value::text("名称"));
        QCOMPARE(s.cell(1, 0), Value::text("甲乙😀"));
        QCOMPARE(s.cell(1, 1), Value::real(3));
        // The final newline does not start a third row.
        QCOMPARE(s.row_count(), 2);
    }

    void fields() {
        // The first line has a doubled quote, a comma and a CRLF inside quotes, and two empty
        // fields. The second line has a spaced number, an exponent, leading zeros, a bare leading
        // point, full-width digits, a percent sign and a hex literal. Then come a blank line and a
        // quote that is never closed.
        auto book = open("f.csv", "a,\"b,\"\"c\"\"\",\"two\r\nlines\",,\r\n"
                                  "12, -3.5 ,1e3,007,1.2.3,+.5,１２,12%,0x10\r\n"
                                  "\r\n"
                                  "last,\"open quote");
        QVERIFY(book);
        const auto& s = book->sheet(0);
        // Only plain decimal forms become numbers. For example, " -3.5 " is trimmed and gives
        // -3.5, "007" gives 7 and "+.5" gives 0.5. The full-width "１２", "12%", "0x10" and "1.2.3"
        // stay text, and the unclosed quote runs to the end of the input.
        const QList<QList<Value>> expected{
            {Value::text("a"), Value::text("b,\"c\""), Value::text("two\r\nlines"), Value(),
             Value()},
            {Value::real(12), Value::real(-3.5), Value::real(1000), Value::real(7),
             Value::text("1.2.3"), Value::real(0.5), Value::text("１２"), Value::text("12%"),
             Value::text("0x10")},
            {},
            {Value::text("last"), Value::text("open quote")},
        };
        // The blank third line still counts as a row, and the widest line, the second with 9
        // fields, sets the column count.
        QCOMPARE(s.row_count(), 4);
        QCOMPARE(s.column_count(), 9);
        const QString mismatch = vx::test::first_cell_mismatch(s, expected);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void separators_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // A .tsv splits only on tabs, so "a,b" stays one field and "c" lands in column 1.
        QTest::newRow("tsv") << "t.tsv" << QByteArray("a,b\tc\n1\t2\n");
        // In a .csv the separator is found from the content, and here that is a tab or a semicolon
        // rather than a comma.
        QTest::newRow("tabs in a .csv") << "t.csv" << QByteArray("ab\tc\n1\t2\n\n");
        QTest::newRow("semicolons in a .csv") << "s.csv" << QByteArray("ab;c\n1;2\n");
    }
    void separators() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        auto book = open(name, bytes);
        QVERIFY(book);
        const auto& s = book->sheet(0);
        QCOMPARE(s.column_count(), 2);
        QCOMPARE(s.cell(0, 1), Value::text("c"));
        QCOMPARE(s.cell(1, 1), Value::real(2));
    }

    void refusals() {
        OpenError error = OpenError::None;
        // A NUL byte marks the file as not text, whatever its extension.
        QVERIFY(!open("binary.csv", QByteArray("ab\0cd,1\n", 8), &error));
        QCOMPARE(error, OpenError::NotWorkbook);
        // A workbook saved under a text name is still read as the workbook it is.
        QVERIFY(!open("zip.csv", "PK\x03\x04 broken", &error));
        // The zip signature sends the file to the zip reader, which finds nothing usable and
        // reports damage instead of falling back to text.
        QCOMPARE(error, OpenError::Damaged);
        // An empty .csv still opens as one sheet with no rows. An empty file named .xls is refused
        // in test_workbook.
        auto book = open("empty.csv", "");
        QVERIFY(book);
        QCOMPARE(book->sheet(0).row_count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTextTableReader)
#include "test_text_table_reader.moc"
