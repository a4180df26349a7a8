#include "export_common.h"

#include "column_type_window.h"
#include "state/workspace.h"

#include <QGuiApplication>

namespace vx {

void choose_column_types(Workspace& ws) {
    ColumnTypeWindow window(*ws.grid, *ws.state, ws.main_window);
    window.exec();
}

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace vx
