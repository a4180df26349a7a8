// Text index keys in the General (legacy) sort order, and the equalities a unique index
// draws from them.

#include "services/jet/write/index_key.h"

#include <QTest>

using namespace vx::jet::write;

class TestIndexKey : public QObject {
    Q_OBJECT
private slots:
    void text_keys_data();
    void text_keys();
    void same_key_data();
    void same_key();
    void number_keys_sort_like_numbers();
};

// The expected keys are hex byte strings. They are compared as spaced hex, so a mismatch shows
// which byte differs.
void TestIndexKey::text_keys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("key");
    // Keys as Access stored them in real index pages.
    QTest::newRow("plain") << "Tables" << QByteArray::fromHex("7f6d4a4c5e516b0100");
    QTest::newRow("accent") << "café" << QByteArray::fromHex("7f4d4a5351010202020e00");
    QTest::newRow("chinese and digits")
        << "名称0abc" << QByteArray::fromHex("7fa547cba8364a4c4d0100");
    QTest::newRow("unprintable hyphen")
        << "Ab-c" << QByteArray::fromHex("7f4a4c4d01010101800f068200");
    QTest::newRow("empty") << "" << QByteArray::fromHex("7f0100");
}

void TestIndexKey::text_keys() {
    QFETCH(QString, text);
    QFETCH(QByteArray, key);
    QByteArray out;
    QVERIFY(append_text_key(out, text));
    QCOMPARE(out.toHex(' '), key.toHex(' '));
}

// "same" means both texts give identical key bytes, so a unique index would treat them as
// duplicates.
void TestIndexKey::same_key_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("case") << "abc"
                          << "ABC" << true;
    QTest::newRow("full width") << "A1"
                                << "Ａ１" << true;
    QTest::newRow("hiragana and katakana") << "あ"
                                           << "ア" << true;
    QTest::newRow("half-width katakana") << "ア"
                                         << "ｱ" << true;
    QTest::newRow("trailing spaces") << "key"
                                     << "key   " << true;
    QTest::newRow("ignored character") << "a" << QString("a") + QChar(0x3400) << true;
    // Only the first 255 characters enter the key, so two texts that differ only after that
    // collide.
    QTest::newRow("only first 255 count")
        << QString(255, 'x') + "1" << QString(255, 'x') + "2" << true;
    QTest::newRow("leading space counts") << " key"
                                          << "key" << false;
    QTest::newRow("accent counts") << "cafe"
                                   << "café" << false;
    QTest::newRow("chinese") << "张三"
                             << "张四" << false;
}

void TestIndexKey::same_key() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QByteArray ka, kb;
    QVERIFY(append_text_key(ka, a));
    QVERIFY(append_text_key(kb, b));
    QCOMPARE(ka == kb, same);
    QByteArray emoji;
    // A text the key cannot encode makes append_text_key fail and leaves the output empty, with no
    // partial key appended.
    QVERIFY(!append_text_key(emoji, QStringLiteral("😀")));
    QVERIFY(emoji.isEmpty());
}

void TestIndexKey::number_keys_sort_like_numbers() {
    // The values are in ascending order, and their keys must not decrease when compared byte by
    // byte. The check uses <=, so -0.0 and 0 may give equal keys.
    const double values[] = {-1e300, -10, -1.5, -0.0, 0, 1e-300, 1.5, 10, 1e300};
    QByteArray previous;
    for (double v : values) {
        QByteArray k;
        append_double_key(k, v);
        QVERIFY2(previous.isEmpty() || previous <= k, qPrintable(QString::number(v)));
        previous = k;
    }
    QByteArray single;
    append_single_key(single, -10.0f);
    // Fixed expected bytes for a single-precision key and a 4-byte integer key, written in the
    // same spaced-hex form that toHex(' ') produces.
    QCOMPARE(single.toHex(' '), QByteArray("7f 3e df ff ff"));
    QByteArray id;
    append_int_key(id, 0x0F000000, 4);
    QCOMPARE(id.toHex(' '), QByteArray("7f 8f 00 00 00"));
}

QTEST_GUILESS_MAIN(TestIndexKey)
#include "test_index_key.moc"
