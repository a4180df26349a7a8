#include "app_main.h"

#include "state/app_state.h"
#include "app/main_window.h"
#include "services/common/app_dir.h"
#include "services/jet/write/jet_writer.h"

#include <QApplication>

namespace vx {

int run_program(int argc, char** argv) {
    QApplication app(argc, argv);
    AppState state;
    int result = 0;
    {
        MainWindow window(state);
        window.show();
        // temp.mdb beside the program, written from the empty database we carry when it
        // is missing. A failure (a read-only folder, say) is not reported: the export to
        // Access tries again and says so there.
        jet::ensure_temp_mdb(program_directory());
        result = app.exec();
    }
    return result;
}

} // namespace vx
