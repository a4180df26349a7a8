/*
 * Opens the column-type window modally over the main window, returning once it closes.
 */
#include "export_common.h"

#include "column_type_window.h"
#include "state/workspace.h"

namespace vx {

void choose_column_types(Workspace& ws) {
    ColumnTypeWindow window(*ws.table, *ws.state, ws.main_window);
    window.exec();
}

} // namespace vx
