#pragma once
// Compares a sheet's cells with the values a test expects.

#include "services/workbook/workbook.h"

#include <QList>
#include <QString>

namespace vx::test {

// Empty when every expected cell holds its value; otherwise names the first that does not.
inline QString first_cell_mismatch(const wb::Sheet& sheet, const QList<QList<Value>>& expected) {
    for (int r = 0; r < expected.size(); ++r)
        for (int c = 0; c < expected[r].size(); ++c)
            if (!(sheet.cell(r, c) == expected[r][c]))
                return QStringLiteral("row %1 column %2: %3")
                    .arg(r)
                    .arg(c)
                    .arg(sheet.display_text(r, c));
    return {};
}

} // namespace vx::test
