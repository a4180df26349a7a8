#pragma once
// The text formats of the grid's copy and paste.
//
// Copy: one line per row of the block, cells joined by TAB, lines by LF, no line break
// after the last line. A selected empty cell is written as one space so no field is
// empty; a cell inside the block that is not selected contributes nothing but its TAB.
//
// Paste: lines are cut at LF. When the text holds a TAB anywhere (what spreadsheets put
// on the clipboard) each line is cut at TABs only, so "1,234.5" or "Smith, John" stays
// one value; text without any TAB is cut at commas. Every piece loses its leading and
// trailing white space (which also drops the CR of CR LF line ends). An empty text after
// the last LF is no line. In TAB-cut text a cell in double quotes, as spreadsheets write
// one that holds a TAB, a line break or a quote, is one value: its TABs and line breaks
// stay, doubled quotes become one, and nothing is trimmed inside the quotes.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

// `cell(r, c)` gives the text of the block's cell, `selected(r, c)` whether it belongs to
// the selection; r and c run over the block from 0.
QString format_copy_text(int rows, int columns, const std::function<QString(int, int)>& cell,
                         const std::function<bool(int, int)>& selected);

QList<QStringList> split_paste_text(const QString& text);

// Space, TAB, CR, LF, vertical tab and form feed removed from both ends.
QString trim_paste_piece(const QString& piece);

} // namespace vx
