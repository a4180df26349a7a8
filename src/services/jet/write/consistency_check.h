#pragma once
// A consistency check of a Jet 4 file: page ownership against the usage maps, row counts,
// and every index equal to its rows in count, order and exact key bytes.

#include <QByteArray>
#include <QStringList>

namespace vx::jet::write {

// Problems found; empty when the file is consistent. `unchecked` receives indexes whose
// keys this writer cannot compute (their order and size are still checked).
QStringList check_database(const QByteArray& file, QStringList* unchecked = nullptr);

}  // namespace vx::jet::write
