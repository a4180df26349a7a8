#pragma once
// Steps both exports share.

namespace vx {

struct Workspace;

// Opens ColumnTypeWindow over the main window and waits until it is closed; afterwards
// AppState::text_columns holds the user's choice.
void choose_column_types(Workspace& ws);

} // namespace vx
