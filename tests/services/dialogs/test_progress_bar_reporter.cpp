// The progress bar moves in a bounded number of steps, never becomes a busy indicator and
// rests at 0 when the work is over.

#include "services/dialogs/progress_bar_reporter.h"

#include <QTest>

class TestProgressBarReporter : public QObject {
    Q_OBJECT
private slots:
    void steps_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("most_repaints");
        QTest::newRow("nothing to do") << 0 << 0;
        QTest::newRow("three records") << 3 << 3;
        QTest::newRow("100,000 rows") << 100000 << 200;
        QTest::newRow("a remainder") << 1099 << 220;
    }
    void steps() {
        QFETCH(int, total);
        QFETCH(int, most_repaints);
        QProgressBar bar;
        vx::ProgressBarReporter progress(&bar);
        int changes = 0;
        connect(&bar, &QProgressBar::valueChanged, [&changes] { ++changes; });
        progress.begin(total);
        // begin must leave the bar with a real range even when the total is 0, because a
        // QProgressBar whose minimum equals its maximum shows as a busy indicator.
        QVERIFY(bar.maximum() > bar.minimum());
        // Signals sent while begin set up the bar are not counted, so only the repaints caused by
        // advance are held to the row's limit.
        changes = 0;
        for (int i = 0; i < total; ++i)
            progress.advance();
        QVERIFY2(changes <= most_repaints, qPrintable(QString::number(changes)));
        QVERIFY(bar.value() <= bar.maximum());
        // The bounded number of steps must still carry the bar past half of its range once every
        // record is done.
        if (total > 0) QVERIFY(bar.value() > bar.maximum() / 2);
        progress.end();
        QCOMPARE(bar.value(), 0);
    }

    void bar_gone_is_harmless() {
        auto* bar = new QProgressBar;
        vx::ProgressBarReporter progress(bar);
        progress.begin(10);
        // The bar is deleted between begin and the later calls, and advance and end must then
        // leave it alone; the test passes when nothing crashes.
        delete bar;
        progress.advance();
        progress.end();
    }
};

QTEST_MAIN(TestProgressBarReporter)
#include "test_progress_bar_reporter.moc"
