// How a sheet keeps its cells: every kind comes back exactly as it went in, whatever the
// order the cells came in or how often an address was written; shared texts are kept
// once, and texts handed in as characters read back as the same QString would.

#include "services/workbook/workbook.h"

#include <QTest>

#include <cmath>
#include <map>
#include <random>

using vx::Value;
using vx::wb::Sheet;

namespace {

QString long_text(qsizetype length, char16_t unit = u'长') {
    return QString(length, QChar(unit));
}

} // namespace

class TestSheetStorage : public QObject {
    Q_OBJECT
private slots:
    void every_kind_reads_back_data() {
        QTest::addColumn<Value>("value");
        QTest::newRow("null") << Value();
        QTest::newRow("number") << Value::real(-1234.5625);
        QTest::newRow("negative zero") << Value::real(-0.0);
        QTest::newRow("smallest subnormal") << Value::real(4.9406564584124654e-324);
        QTest::newRow("largest double") << Value::real(1.7976931348623157e308);
        QTest::newRow("true") << Value::boolean(true);
        QTest::newRow("false") << Value::boolean(false);
        QTest::newRow("date-time with milliseconds")
            << Value::datetime({9999, 12, 31, 23, 59, 59, 999});
        QTest::newRow("day 0") << Value::datetime({1899, 12, 30, 0, 0, 0, 0});
        QTest::newRow("date-time that does not pack") << Value::datetime({70000, 1, 1, 0, 0, 0, 0});
        QTest::newRow("int32") << Value::int32(-7);
        QTest::newRow("int64") << Value::int64(1LL << 40);
        QTest::newRow("bytes") << Value::bytes(QByteArray("\0ab", 3));
        QTest::newRow("empty text") << Value::text(QString(""));
        QTest::newRow("short text") << Value::text(QStringLiteral("张三"));
        QTest::newRow("surrogate pair") << Value::text(QStringLiteral("𠀀a"));
        QTest::newRow("longest copied text") << Value::text(long_text(4096));
        QTest::newRow("one longer") << Value::text(long_text(4097));
        QTest::newRow("very long text") << Value::text(long_text(100000, u'x'));
    }
    void every_kind_reads_back() {
        QFETCH(Value, value);
        Sheet sheet;
        sheet.set_cell(2, 3, value);
        QCOMPARE(sheet.cell(2, 3).kind(), value.kind());
        QCOMPARE(sheet.cell(2, 3), value);
        if (value.kind() == Value::Kind::Double)
            QCOMPARE(std::signbit(sheet.cell(2, 3).as_double()), std::signbit(value.as_double()));
        const vx::ValueRef ref = sheet.cell_ref(2, 3);
        QCOMPARE(ref.is_text, value.kind() == Value::Kind::Text);
        QCOMPARE(ref.to_value(), value);
        QCOMPARE(sheet.row_count(), 3);
        QCOMPARE(sheet.column_count(), 4);
        QCOMPARE(sheet.cell_count(), 1);
    }

    // A random mix of kinds, addresses out of order and addresses written again, against
    // a plain map of what the last write at each address was.
    void any_order_and_rewrites_match_a_plain_model() {
        std::mt19937 random(15);
        std::map<std::pair<int, int>, Value> model;
        Sheet sheet;
        QStringList shared_strings; // as a reader's shared-string table holds them
        for (int i = 0; i < 50; ++i)
            shared_strings << QStringLiteral("共享%1").arg(i) + long_text(i % 3 ? 2 : 20);
        for (int i = 0; i < 40000; ++i) {
            // Mostly row by row, left to right, as the readers give them; now and then an
            // address anywhere, often one already written.
            const bool in_order = random() % 8 != 0;
            const int row = in_order ? i / 10 : int(random() % 5000);
            const int column = in_order ? i % 10 : int(random() % 12);
            Value v;
            switch (random() % 6) {
            case 0:
                v = Value::real(double(random()) / 7);
                break;
            case 1:
                v = Value::text(shared_strings[random() % shared_strings.size()]);
                break;
            case 2:
                v = Value::text(QStringLiteral("行%1列%2").arg(row).arg(column) +
                                long_text(random() % 300, u'x'));
                break;
            case 3:
                v = Value::datetime({2000 + int(random() % 30), 1 + int(random() % 12), 1, 0, 0,
                                     int(random() % 60), 0});
                break;
            case 4:
                v = Value::boolean(random() % 2);
                break;
            default:
                break; // an empty cell written on purpose
            }
            model[{row, column}] = v;
            sheet.set_cell(row, column, std::move(v));
        }
        QCOMPARE(sheet.cell_count(), qsizetype(model.size()));
        int rows = 0, columns = 0;
        for (const auto& [at, v] : model) {
            rows = std::max(rows, at.first + 1);
            columns = std::max(columns, at.second + 1);
        }
        QCOMPARE(sheet.row_count(), rows);
        QCOMPARE(sheet.column_count(), columns);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c <= columns; ++c) {
                const auto it = model.find({r, c});
                const Value expected = it == model.end() ? Value() : it->second;
                if (sheet.cell(r, c) != expected)
                    QFAIL(qPrintable(QStringLiteral("cell %1,%2").arg(r).arg(c)));
            }
    }

    void a_shared_text_is_stored_once_data() {
        QTest::addColumn<QString>("shared");
        QTest::newRow("short, copied once") << QString::fromUtf8("北京市朝阳区");
        QTest::newRow("long, kept as it came") << QString::fromUtf8("上海市浦东新区张江高科技园区");
    }
    void a_shared_text_is_stored_once() {
        QFETCH(QString, shared); // as a reader's table of shared strings holds it
        Sheet sheet;
        for (int r = 0; r < 3; ++r)
            sheet.set_cell(r, 0, Value::text(shared));
        // All three cells see the same characters; a long text, those of the reader's string.
        const bool kept = sheet.cell_ref(0, 0).text.data() == shared.constData();
        QCOMPARE(kept, shared.size() > 11);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(sheet.cell_ref(r, 0).text.data(), sheet.cell_ref(0, 0).text.data());
            QCOMPARE(sheet.cell(r, 0), Value::text(shared));
        }
        if (kept) QCOMPARE(sheet.cell(2, 0).as_text().constData(), shared.constData());
        // A text that nobody else holds is copied, and each cell has its own.
        sheet.set_cell(0, 1, Value::text(QString(shared.constData(), shared.size())));
        sheet.set_cell(1, 1, Value::text(shared.left(2) + shared.mid(2)));
        QVERIFY(sheet.cell_ref(0, 1).text.data() != sheet.cell_ref(0, 0).text.data());
        QVERIFY(sheet.cell_ref(0, 1).text.data() != sheet.cell_ref(1, 1).text.data());
        QCOMPARE(sheet.cell(1, 1), Value::text(shared));
    }

    // Shared texts are told apart by where their characters are. Strings that come and
    // go, each shared while it is written, must not be mistaken for one another when a
    // later one is made where an earlier one was.
    void texts_shared_only_while_written_stay_apart() {
        Sheet sheet;
        for (int i = 0; i < 2000; ++i) {
            const QString text = QString::number(i).rightJustified(i % 2 ? 6 : 20, u'0');
            const QString reader_copy = text;
            sheet.set_cell(i, 0, Value::text(reader_copy));
        }
        for (int i = 0; i < 2000; ++i)
            QCOMPARE(sheet.cell(i, 0).as_text(),
                     QString::number(i).rightJustified(i % 2 ? 6 : 20, u'0'));
    }

    void texts_from_the_readers_buffers_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii") << QByteArray("NO-1234");
        QTest::newRow("chinese") << QByteArray("备注 12 第9列");
        QTest::newRow("four-byte character") << QByteArray("\xf0\xa0\x80\x80x");
        QTest::newRow("invalid byte") << QByteArray("a\xff"
                                                    "b");
        QTest::newRow("cut sequence at the end") << QByteArray("ab\xe4\xb8");
        QTest::newRow("leading byte order mark") << QByteArray("\xef\xbb\xbf"
                                                               "x");
        QTest::newRow("longer than is copied") << QByteArray(5000, 'y');
    }
    void texts_from_the_readers_buffers() {
        QFETCH(QByteArray, utf8);
        const QString expected = QString::fromUtf8(utf8);
        Sheet sheet;
        sheet.set_text_utf8(0, 0, utf8.constData(), utf8.size());
        sheet.set_text(0, 1, expected);
        // Next to each other in the store, the first must not run into the second.
        sheet.set_text_utf8(0, 2, "z", 1);
        QCOMPARE(sheet.cell(0, 0), Value::text(expected));
        QCOMPARE(sheet.cell(0, 1), Value::text(expected));
        QCOMPARE(sheet.cell(0, 2), Value::text(QStringLiteral("z")));
        QCOMPARE(sheet.cell(0, 0).kind(), Value::Kind::Text);
    }
};

QTEST_GUILESS_MAIN(TestSheetStorage)
#include "test_sheet_storage.moc"
