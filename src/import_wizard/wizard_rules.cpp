/*
 * Implements the closing step's column-count and name rules, and the two base SELECT strings the
 * wizards run.
 */
#include "wizard_rules.h"

#include "services/common/text.h"

namespace vx {

void settle_field_names(const QString& typed, int& column_count, QStringList& names) {
    const double n = leading_number(typed);
    if (n > 0.0000001) {
        column_count = n >= max_import_columns ? max_import_columns : static_cast<int>(n);
        names.resize(column_count);
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString generated = QStringLiteral("列") + QString::number(i + 1);
        if (names[i].isEmpty()) names[i] = generated;
        // Each name is checked only against earlier ones, so {"a", "a", ""} becomes {"a", 列2, 列3}.
        for (int j = 0; j < i; ++j)
            if (names[i] == names[j]) names[i] = generated;
    }
}

QString sheet_select(const QString& sheet) {
    return QStringLiteral("select *  from [") + sheet + QStringLiteral("$]");
}

QString table_select(const QString& table) {
    return QStringLiteral("select *  from [") + table + QStringLiteral("]");
}

} // namespace vx
