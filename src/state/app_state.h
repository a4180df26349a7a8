#pragma once
// The program-wide variables that the windows share. Lists that the program counts from 1
// keep entry i at index i - 1.

#include <QList>
#include <QString>
#include <QStringList>

namespace vx {

struct AppState {
    QList<bool> text_columns; // per data column: true = store as text
    QStringList field_names;  // per data column: its name
    int row_count = 0;        // data rows of the working table
    int column_count = 0;     // data columns of the working table
    int key_column = 0;       // 1-based
    int chosen_index = 0;     // 1-based number of the chosen sheet
    QString query_sql;
    QString table_name;
    bool key_column_on = false;

    // Entry i (1-based) of field_names, empty when out of range.
    QString field_name(int i) const {
        return i >= 1 && i <= field_names.size() ? field_names[i - 1] : QString();
    }
    bool is_text_column(int i) const {
        return i >= 1 && i <= text_columns.size() && text_columns[i - 1];
    }
};

} // namespace vx
