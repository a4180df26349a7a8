#include "app_main.h"

#include <QApplication>
#include <QMainWindow>

namespace vx {

int run_program(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Vornix2.0"));
    w.show();
    return app.exec();
}

}  // namespace vx
