#pragma once
// A consistency check of a Jet 4 file: page ownership against the usage maps, row counts,
// and every index equal to its rows in count, order and exact key bytes.

#include <QByteArray>
#include <QStringList>

namespace vx::jet::write {

// Problems found; empty when the file is consistent. `unchecked` receives indexes whose
// keys this writer cannot compute (their order and size are still checked).
QStringList check_database(const QByteArray& file, QStringList* unchecked = nullptr);

// The part of the check a change relies on, cheap enough to run before every change: the
// global map; the catalog tables whole (their rows are read and their indexes rebuilt);
// and of every other table its definition, maps, pages and index trees (a drop frees
// them), each page claimed by one object at most. Rows of user tables are not decoded.
QStringList check_before_change(const QByteArray& file);

} // namespace vx::jet::write
