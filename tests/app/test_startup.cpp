// Starts the program as main() does, closes its window once it shows, and checks that the
// message loop ends cleanly and that temp.mdb stands in the program's directory.

#include "app/app_main.h"
#include "services/common/app_dir.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

bool window_seen = false;
QString window_title;
QString program_dir; // known only while the application object lives

// Runs as soon as run_program has made its QApplication.
void close_main_window_when_shown() {
    program_dir = vx::program_directory();
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("MainWindow") && w->isVisible()) {
                window_seen = true;
                window_title = w->windowTitle();
                poll->stop();
                w->close();
            }
        }
    });
    poll->start(50);
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); }); // never hang
}
Q_COREAPP_STARTUP_FUNCTION(close_main_window_when_shown)

int failures = 0;
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok) ++failures;
}

} // namespace

int main(int argc, char** argv) {
    const int result = vx::run_program(argc, argv);
    check(result == 0, "the message loop ends when the main window closes");
    check(window_seen, "the main window was shown");
    check(window_title == QLatin1String("Vornix2.0"), "its caption");

    QFile mdb(program_dir + QStringLiteral("/temp.mdb"));
    check(mdb.open(QIODevice::ReadOnly), "temp.mdb exists beside the program");
    const QByteArray head = mdb.read(32);
    check(head.mid(4, 15) == "Standard Jet DB", "temp.mdb is an Access database");
    return failures == 0 ? 0 : 1;
}
