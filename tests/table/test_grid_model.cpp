// How the model stores cells: every text reads back exactly as written whatever its
// length, and a long text is kept as the string it came as rather than copied.

#include "table/grid_model.h"

#include <QTest>

using vx::GridModel;

class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void texts_read_back_as_written_data();
    void texts_read_back_as_written();
    void long_texts_are_shared_not_copied();
    void cells_follow_inserted_and_removed_columns();
};

void TestGridModel::texts_read_back_as_written_data() {
    QTest::addColumn<QString>("text");
    // Around the length that still fits inside a cell, in both scripts, and characters
    // outside the basic plane (two UTF-16 units each) on the boundary.
    QTest::newRow("empty") << QString();
    QTest::newRow("one") << QStringLiteral("7");
    QTest::newRow("number") << QStringLiteral("-1234.5678");
    QTest::newRow("eleven") << QStringLiteral("12345678901");
    QTest::newRow("twelve") << QStringLiteral("123456789012");
    QTest::newRow("date") << QStringLiteral("2024年12月31日");
    QTest::newRow("date and time") << QStringLiteral("2024年12月31日23时59分59秒");
    QTest::newRow("blanks") << QStringLiteral(" \u3000 ");
    QTest::newRow("pair at the boundary") << QStringLiteral("123456789\U00020000");
    QTest::newRow("long") << QStringLiteral("北京市朝阳区建国门外大街一号国贸大厦").repeated(20);
}

void TestGridModel::texts_read_back_as_written() {
    QFETCH(QString, text);
    GridModel m;
    m.resize_rows(3);
    m.resize_columns(3);
    m.set_cell(1, 2, text);
    QCOMPARE(m.cell(1, 2), text);
    QCOMPARE(m.cell(1, 2).size(), text.size());
    QCOMPARE(m.data(m.index(0, 1), Qt::DisplayRole).toString(), text);
    // Overwritten by a text of the other kind, the cell holds only the new one.
    const QString other = text.size() > 11 ? QStringLiteral("x") : QString(40, u'长');
    m.set_cell(1, 2, other);
    QCOMPARE(m.cell(1, 2), other);
}

void TestGridModel::long_texts_are_shared_not_copied() {
    GridModel m;
    m.resize_rows(2);
    m.resize_columns(2);
    const QString text = QStringLiteral("上海市浦东新区世纪大道一百号");
    m.set_cell(1, 1, text);
    QCOMPARE(m.cell(1, 1).constData(), text.constData());
}

void TestGridModel::cells_follow_inserted_and_removed_columns() {
    GridModel m;
    m.resize_rows(2);
    m.resize_columns(3);
    const QString long_text = QStringLiteral("一段超过十一个字的较长文本内容");
    m.set_cell(1, 1, QStringLiteral("12.5"));
    m.set_cell(1, 2, long_text);
    m.insert_column(1, QStringLiteral("新"), GridModel::default_width, false);
    QCOMPARE(m.cell(1, 1), QString());
    QCOMPARE(m.cell(1, 2), QStringLiteral("12.5"));
    QCOMPARE(m.cell(1, 3), long_text);
    m.remove_column(2);
    QCOMPARE(m.cell(1, 2), long_text);
    QCOMPARE(m.cell(0, 1), QStringLiteral("新"));
}

QTEST_MAIN(TestGridModel)
#include "test_grid_model.moc"
