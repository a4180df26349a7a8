#pragma once
// How the grid is drawn: white cells with black text, grey lines, a blue selection with
// white text, and the cursor cell's text in red whether selected or not.

class QTableView;

namespace vx {

void apply_grid_look(QTableView& view);

} // namespace vx
