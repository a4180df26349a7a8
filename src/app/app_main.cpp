#include "app_main.h"

#include "app/main_window.h"
#include "services/dialogs/qt_translations.h"
#include "services/jet/write/jet_writer.h"
#include "state/app_state.h"

#include <QApplication>

namespace vx {

int run_program(int argc, char** argv) {
    QApplication app(argc, argv);
    // Names the user's data folder (~/.local/share/vornix) whatever the executable is called.
    QApplication::setApplicationName(QStringLiteral("vornix"));
    install_qt_translations(app);
    AppState state;
    int result = 0;
    {
        MainWindow window(state);
        window.show();
        // temp.mdb beside the program (or in the user's data folder when the program may
        // not write beside itself), written from the empty database we carry when it is
        // missing. A failure is not reported: the export to Access tries again and says so.
        jet::ensure_temp_mdb(window.workspace().temp_mdb_dir);
        result = app.exec();
    }
    return result;
}

} // namespace vx
