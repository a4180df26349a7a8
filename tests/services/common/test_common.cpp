// The shared text rules and the value type.

#include "services/common/text.h"
#include "services/common/value.h"

#include <QTest>

#include <limits>

using namespace vx;

// Covers value_to_text for each Value kind, numeric-prefix parsing, blank trimming, GB18030 byte
// lengths and serial-date conversion.
class TestCommon : public QObject {
    Q_OBJECT
private slots:
    void value_text_data();
    void value_text();
    void leading_number_data();
    void leading_number();
    void whole_number_only();
    void blanks();
    void gb18030_length_data();
    void gb18030_length();
    void serial_dates_data();
    void serial_dates();
};

void TestCommon::value_text_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");
    auto dt = [](int y, int mo, int d, int h, int mi, int s) {
        return Value::datetime(DateTime{y, mo, d, h, mi, s, 0});
    };
    QTest::newRow("null") << Value::null() << "";
    // A uint8 of 200 prints as 200, not as a negative signed byte.
    QTest::newRow("byte is unsigned") << Value::uint8(200) << "200";
    QTest::newRow("int16") << Value::int16(-32768) << "-32768";
    QTest::newRow("int32") << Value::int32(-7) << "-7";
    QTest::newRow("int64") << Value::int64(std::numeric_limits<qint64>::max())
                           << "9223372036854775807";
    // Single values print with six significant digits, and switch to exponent form when the
    // integer part needs more: 12345678 becomes 1.23457e+07.
    QTest::newRow("single 6 digits") << Value::single(3.14159265f) << "3.14159";
    QTest::newRow("single large") << Value::single(12345678.0f) << "1.23457e+07";
    // Doubles print with up to 13 significant digits, yet an 11-digit whole number prints in full
    // without an exponent.
    QTest::newRow("double 13 digits") << Value::real(1.0 / 3.0) << "0.3333333333333";
    QTest::newRow("double whole") << Value::real(13912345678.0) << "13912345678";
    QTest::newRow("double tiny") << Value::real(1e-20) << "1e-20";
    // Booleans print as fixed Chinese words, not as 1/0 or true/false.
    QTest::newRow("true") << Value::boolean(true) << "真";
    QTest::newRow("false") << Value::boolean(false) << "假";
    // Date text drops trailing zero time parts: no time when all are zero, only the hour when
    // minutes and seconds are zero, and hour 0 is shown when minutes follow.
    QTest::newRow("date only") << dt(2024, 3, 5, 0, 0, 0) << "2024年3月5日";
    QTest::newRow("hour") << dt(2024, 3, 5, 7, 0, 0) << "2024年3月5日7时";
    QTest::newRow("minutes") << dt(2024, 3, 5, 0, 30, 0) << "2024年3月5日0时30分";
    QTest::newRow("seconds") << dt(1899, 12, 30, 0, 0, 5) << "1899年12月30日0时0分5秒";
    QTest::newRow("text") << Value::text(QStringLiteral("中文 a")) << "中文 a";
    // Byte text stops at the first zero byte: the five bytes "ab\0cd" give "ab".
    QTest::newRow("bytes to zero") << Value::bytes(QByteArray("ab\0cd", 5)) << "ab";
    // Bytes are decoded as GBK text rather than Latin-1.
    QTest::newRow("bytes gbk") << Value::bytes(QByteArray("\xd6\xd0\xce\xc4")) << "中文";
}

void TestCommon::value_text() {
    QFETCH(Value, value);
    QFETCH(QString, text);
    QCOMPARE(value_to_text(value), text);
}

void TestCommon::leading_number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<qlonglong>("whole");
    // leading_number reads the longest numeric prefix and ignores the rest; leading_integer
    // truncates it toward zero.
    QTest::newRow("plain") << "42" << 42.0 << 42LL;
    QTest::newRow("leading number only") << "12abc" << 12.0 << 12LL;
    QTest::newRow("no number") << "abc" << 0.0 << 0LL;
    QTest::newRow("empty") << "" << 0.0 << 0LL;
    // Ideographic and ASCII spaces before the number are skipped.
    QTest::newRow("blanks first") << QStringLiteral("\u3000 7") << 7.0 << 7LL;
    QTest::newRow("full-width digits") << QStringLiteral("１２３") << 123.0 << 123LL;
    // Full-width sign, digits and point read like ASCII: -3.75, with whole part -3.
    QTest::newRow("full-width sign and point") << QStringLiteral("－３．７５") << -3.75 << -3LL;
    QTest::newRow("truncates toward zero") << "-2.9" << -2.9 << -2LL;
    QTest::newRow("exponent") << "1.5e3x" << 1500.0 << 1500LL;
    // An e with no digits after it is no exponent, so "2e" reads 2.
    QTest::newRow("lone e is not exponent") << "2e" << 2.0 << 2LL;
    QTest::newRow("point first") << ".5" << 0.5 << 0LL;
    QTest::newRow("sign alone") << "-" << 0.0 << 0LL;
    QTest::newRow("second point stops") << "1.2.3" << 1.2 << 1LL;
}

void TestCommon::leading_number() {
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(qlonglong, whole);
    QCOMPARE(vx::leading_number(text), number);
    QCOMPARE(leading_integer(text), whole);
}

void TestCommon::whole_number_only() {
    double v = 0;
    // The whole text must be one number once blanks, including the ideographic space, are trimmed;
    // 12.5 passes, so "whole" refers to the text, not the number.
    QVERIFY(parse_whole_number(QStringLiteral(" 12.5\u3000"), &v));
    QCOMPARE(v, 12.5);
    QVERIFY(!parse_whole_number(QStringLiteral("12abc"), &v));
    QVERIFY(!parse_whole_number(QString(), &v));
    // A blank inside the text splits it, so "1 2" fails.
    QVERIFY(!parse_whole_number(QStringLiteral("1 2"), &v));
}

void TestCommon::blanks() {
    const QString s = QStringLiteral("\u3000 a b\u3000 ");
    QCOMPARE(trim_blanks(s), QStringLiteral("a b"));
    QCOMPARE(remove_blanks(s), QStringLiteral("ab"));
    QCOMPARE(trim_blanks(QStringLiteral("\ta\t")), QStringLiteral("\ta\t")); // a TAB is no blank
    // Text of blanks only trims to a null string.
    QCOMPARE(trim_blanks(QStringLiteral("   ")), QString());
}

void TestCommon::gb18030_length_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("ascii") << "abc 123" << 7;
    QTest::newRow("chinese") << QStringLiteral("中文") << 4;
    // The euro sign takes two bytes and a character outside the BMP four, while ASCII takes one
    // each.
    QTest::newRow("euro is two") << QStringLiteral("€") << 2;
    QTest::newRow("outside BMP is four") << QString::fromUcs4(U"\U0001F600") << 4;
    QTest::newRow("ideographic space") << QStringLiteral("\u3000") << 2;
}

void TestCommon::gb18030_length() {
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(vx::gb18030_length(text), qsizetype(bytes));
    // Encoding and then decoding must give the same text back.
    QCOMPARE(gb18030_decode(gb18030_encode(text)), text);
}

void TestCommon::serial_dates_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0.0 << "1899年12月30日";
    QTest::newRow("time only") << 0.5 << "1899年12月30日12时";
    // The whole part -1 picks the day before serial 0, and the fraction 0.25 still adds 6 hours
    // forward.
    QTest::newRow("before 1900") << -1.25 << "1899年12月29日6时";
    QTest::newRow("long ago") << -36522.0 << "1800年1月1日";
    QTest::newRow("2000-01-01") << 36526.0 << "2000年1月1日";
    QTest::newRow("last second") << 2958465.0 + 86399.0 / 86400.0 << "9999年12月31日23时59分59秒";
    // A serial 1e-9 of a day short of one second past midnight rounds to the nearest second
    // instead of being truncated.
    QTest::newRow("rounds to second") << 36526.0 + 1.0 / 86400.0 - 1e-9 << "2000年1月1日0时0分1秒";
}

void TestCommon::serial_dates() {
    QFETCH(double, serial);
    QFETCH(QString, text);
    const DateTime dt = serial_to_datetime(serial);
    QCOMPARE(value_to_text(Value::datetime(dt)), text);
    // Converting back must match the serial to within 1e-6 of a day.
    QVERIFY(qAbs(datetime_to_serial(dt) - serial) < 1e-6);
}

QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
