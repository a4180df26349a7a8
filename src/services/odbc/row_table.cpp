/*
 * RowTable answers cell reads by bounds-checking through find, which gives a pointer to the stored
 * cell or null. value copies that cell or gives NULL, and value_ref hands a text out as a text
 * reference and any other kind by value. unique_column_names turns a header row into column names
 * that are unique without regard to case.
 */
#include "row_table.h"

#include <QSet>

namespace vx::odbc {

const Value* RowTable::find(qsizetype row, int column) const {
    if (row < 0 || row >= row_count() || column < 0) return nullptr;
    const std::vector<Value>& values = rows[static_cast<size_t>(row)];
    // A column past the end of a short row gives null, so its missing cells read as NULL.
    return static_cast<size_t>(column) < values.size() ? &values[static_cast<size_t>(column)]
                                                       : nullptr;
}

Value RowTable::value(qsizetype row, int column) const {
    const Value* v = find(row, column);
    return v ? *v : Value();
}

ValueRef RowTable::value_ref(qsizetype row, int column) const {
    const Value* v = find(row, column);
    if (!v) return {};
    if (v->kind() == Value::Kind::Text) return ValueRef::of_text(v->as_text());
    // Other kinds go out by value, marked as not text.
    return {*v, {}, false};
}

QStringList unique_column_names(const QStringList& header) {
    QStringList names;
    QSet<QString> taken;
    // Names given in the header are claimed first, so "F2" typed in a header keeps its
    // place and a generated or renumbered name steps around it.
    for (const QString& h : header)
        if (!h.isEmpty()) taken.insert(h.toLower());
    QSet<QString> used;
    for (qsizetype i = 0; i < header.size(); ++i) {
        QString name = header[i].isEmpty() ? QStringLiteral("F%1").arg(i + 1) : header[i];
        // Example: header ["", "F1"] claims f1, so the empty first name "F1" steps to "F11" and
        // the second keeps "F1"; header ["A", "", "a"] gives A, F2, a1.
        if (used.contains(name.toLower()) ||
            (header[i].isEmpty() && taken.contains(name.toLower()))) {
            const QString base = name;
            for (int n = 1;; ++n) {
                name = base + QString::number(n);
                if (!used.contains(name.toLower()) && !taken.contains(name.toLower())) break;
            }
        }
        used.insert(name.toLower());
        names << name;
    }
    return names;
}

} // namespace vx::odbc
