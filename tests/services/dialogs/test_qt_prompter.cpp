// The program's own dialogs: what a user can take away from a message box.

#include "services/dialogs/qt_prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

class TestQtPrompter : public QObject {
    Q_OBJECT

    // Presses `keys` in the message box once it shows, then closes it with Return.
    static void when_box_shows(const QKeySequence& keys) {
        QTimer::singleShot(0, [keys] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) {
                QTimer::singleShot(10, [keys] { when_box_shows(keys); });
                return;
            }
            // The shortcut belongs to the box's window, which takes keys once it is active.
            box->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(box));
            QTest::keySequence(box, keys);
            QTest::keyClick(box, Qt::Key_Return);
        });
    }

private slots:
    // Ctrl+C copies the title and the whole text, line breaks and path included.
    void ctrl_c_copies_a_message() {
        QApplication::clipboard()->setText("before");
        vx::QtPrompter prompter;
        when_box_shows(QKeySequence::Copy);
        prompter.message("连接excel表 /tmp/a b.xls 失败！\n原因：不是工作簿");
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("---------------------------\n信息：\n---------------------------\n"
                         "连接excel表 /tmp/a b.xls 失败！\n原因：不是工作簿\n"
                         "---------------------------\n"));

        when_box_shows(QKeySequence::Copy);
        QVERIFY(prompter.confirm("首先判断行列数是否正确", "请认真阅读"));
        QVERIFY(QApplication::clipboard()->text().contains("\n请认真阅读\n"));
    }

    void filters_in_qt_form() {
        QCOMPARE(vx::QtPrompter::qt_filter("Excel文件(*.xls)|*.xls|Excel文件(*.xlsx)|*.xlsx"),
                 QString("Excel文件 (*.xls);;Excel文件 (*.xlsx)")); // the patterns once
        QCOMPARE(vx::QtPrompter::qt_filter("A|*.a;*.b"), QString("A (*.a *.b)"));
    }
};

QTEST_MAIN(TestQtPrompter)
#include "test_qt_prompter.moc"
