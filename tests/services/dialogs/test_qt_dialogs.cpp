// Qt's own dialogs as the program shows them: Chinese buttons, input boxes as wide as
// their title.

#include "export/modal_helper.h"
#include "services/dialogs/qt_prompter.h"
#include "services/dialogs/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>

using namespace vx;

class TestQtDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void buttons_read_in_chinese();
    void input_box_shows_its_whole_title();
};

void TestQtDialogs::initTestCase() {
    // A machine set to English still gets the Chinese texts: the program's own texts
    // (the manual import asks for '确定') are Chinese.
    QVERIFY2(install_qt_translations(*qApp, QLocale(QLocale::English, QLocale::UnitedStates)),
             "Qt's Chinese translations are missing (Debian: qt6-translations-l10n)");
}

void TestQtDialogs::buttons_read_in_chinese() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

void TestQtDialogs::input_box_shows_its_whole_title() {
    const QString title = QStringLiteral("数据输入，如果发现该列不是文本格式，单击取消即可！");
    int width = 0, title_width = 0;
    test::when_modal_shows([&](QWidget* w) {
        width = w->width();
        title_width = w->fontMetrics().horizontalAdvance(title);
        qobject_cast<QDialog*>(w)->reject();
    });
    QtPrompter prompter;
    QString text = QStringLiteral("50");
    QVERIFY(!prompter.input(QStringLiteral("第1列"), title, text));
    QCOMPARE(text, QStringLiteral("50"));
    QVERIFY2(width > title_width,
             qPrintable(QStringLiteral("%1 <= %2").arg(width).arg(title_width)));
}

QTEST_MAIN(TestQtDialogs)
#include "test_qt_dialogs.moc"
