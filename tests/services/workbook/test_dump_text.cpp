// The dump's cell text must be what Qt's own conversions give: numbers as
// QString::number(v, 'g', shortest), text as QString::toUtf8(), since scripts compare
// the dump with files written by other tools.

#include "services/workbook/tools/dump_text.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using vx::wb::append_csv_field;
using vx::wb::append_exact_text;
using vx::wb::append_number_text;
using vx::wb::append_utf8;

namespace {

// Runs the dump's formatter into a fresh string, so the bytes compared hold only this one number.
QByteArray number_text(double v) {
    std::string out;
    append_number_text(&out, v);
    return QByteArray::fromStdString(out);
}

// The reference text: shortest round-trip 'g' formatting, then UTF-8; 0.1 + 0.2 gives
// "0.30000000000000004".
QByteArray qt_number_text(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest).toUtf8();
}

} // namespace

class TestDumpText : public QObject {
    Q_OBJECT

private slots:
    void numbers_match_qt() {
        // Where fixed and scientific notation change places, both ends of the range and
        // the values that round at the last digit.
        const double cases[] = {0.0,
                                -0.0,
                                1,
                                -2.5,
                                10000,
                                100000,
                                120000,
                                1200000,
                                12000000,
                                123456789012345678.0,
                                1e15,
                                1e21,
                                1e22,
                                1e100,
                                0.001,
                                0.0001,
                                0.00012,
                                0.000123,
                                1.23e-5,
                                0.1 + 0.2,
                                1.0 / 3,
                                5e-324,
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
        // QCOMPARE prints both byte arrays on failure, naming the case that went wrong.
        for (double v : cases)
            QCOMPARE(number_text(v), qt_number_text(v));
        // Random bit patterns cover every exponent; random integers and cents the values
        // sheets hold most.
        QRandomGenerator rng(15);
        for (int i = 0; i < 200000; ++i) {
            // Reading 64 random bits as a double reaches every exponent, subnormals, infinities
            // and NaNs included.
            const double bits = std::bit_cast<double>(rng.generate64());
            // Shifting by a random 0 to 63 bits spreads the magnitudes; after the qint64 cast only
            // an unshifted value can be negative, and integers above 2^53 round on the way to
            // double.
            const double whole = double(qint64(rng.generate64() >> rng.bounded(64)));
            // bounded(100000000) gives 0 to 99999999, so 1234567 becomes 12345.67; such cents are
            // rarely exact binary fractions.
            const double cents = double(rng.bounded(100000000)) / 100;
            // The failure text prints the value with 17 significant digits, enough to rebuild the
            // exact double.
            for (double v : {bits, whole, cents, -cents})
                if (number_text(v) != qt_number_text(v))
                    QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3")
                                         .arg(v, 0, 'g', 17)
                                         .arg(QString::fromUtf8(number_text(v)),
                                              QString::fromUtf8(qt_number_text(v)))));
        }
    }

    // Lone and reversed surrogates are not valid UTF-16; the dump must give for them whatever
    // bytes toUtf8() gives.
    void utf8_matches_qt_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QStringLiteral("abc 123");
        QTest::newRow("two and three bytes") << QStringLiteral("é北京市朝阳区");
        QTest::newRow("surrogate pair") << QStringLiteral("a😀b");
        QTest::newRow("lone high surrogate") << (QStringLiteral("a") + QChar(0xD83D) + u'b');
        QTest::newRow("lone low surrogate") << (QString(QChar(0xDE00)) + u'b');
        QTest::newRow("high surrogate at the end") << (QStringLiteral("x") + QChar(0xD83D));
        QTest::newRow("reversed pair") << (QString(QChar(0xDE00)) + QChar(0xD83D));
    }
    void utf8_matches_qt() {
        QFETCH(QString, text);
        std::string out;
        append_utf8(&out, text);
        QCOMPARE(QByteArray::fromStdString(out), text.toUtf8());
    }

    // Each row pairs a value with its exact dump bytes: a field with a comma, quote or line break
    // is wrapped in quotes with inner quotes doubled, an empty value gives no bytes, years pad to
    // four digits and milliseconds appear only when non-zero, as three digits.
    void cells_data() {
        QTest::addColumn<vx::Value>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << vx::Value() << QByteArray();
        QTest::newRow("plain text")
            << vx::Value::text(QStringLiteral("备注 1")) << QByteArray("备注 1");
        QTest::newRow("comma") << vx::Value::text(QStringLiteral("a,b")) << QByteArray("\"a,b\"");
        QTest::newRow("quotes") << vx::Value::text(QStringLiteral("say \"hi\""))
                                << QByteArray("\"say \"\"hi\"\"\"");
        QTest::newRow("line break")
            << vx::Value::text(QStringLiteral("a\r\nb")) << QByteArray("\"a\r\nb\"");
        QTest::newRow("boolean") << vx::Value::boolean(false) << QByteArray("FALSE");
        QTest::newRow("date") << vx::Value::datetime({2009, 7, 7, 0, 0, 0, 0})
                              << QByteArray("2009-07-07 00:00:00");
        QTest::newRow("early year")
            << vx::Value::datetime({5, 1, 2, 3, 4, 5, 0}) << QByteArray("0005-01-02 03:04:05");
        QTest::newRow("milliseconds") << vx::Value::datetime({812, 12, 31, 23, 5, 9, 7})
                                      << QByteArray("0812-12-31 23:05:09.007");
        // An int32 prints as a bare integer, with no decimal point.
        QTest::newRow("integer kind") << vx::Value::int32(-42) << QByteArray("-42");
    }
    void cells() {
        QFETCH(vx::Value, value);
        QFETCH(QByteArray, text);
        std::string out;
        append_exact_text(&out, value);
        QCOMPARE(QByteArray::fromStdString(out), text);
    }
};

// No application object is made; these functions need no event loop.
QTEST_APPLESS_MAIN(TestDumpText)
#include "test_dump_text.moc"
