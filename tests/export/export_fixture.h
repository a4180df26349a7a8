#pragma once
// What the main window lends an export, built for a test: the shared workspace harness
// (its export connection silent), filled the way a loader leaves the table.

#include "export/column_type_window.h"
#include "modal_helper.h"
#include "support/workspace_harness.h"

#include <QCheckBox>
#include <QPushButton>

namespace vx::test {

struct ExportWorkspace : WorkspaceHarness {
    DbConnection& db = export_db;

    // The table laid out as a loader leaves it: titles in row 0, row numbers in column 0,
    // and AppState in step.
    void load(const QStringList& titles, const QList<QStringList>& rows) {
        table.set_row_count(int(rows.size()) + 1);
        table.set_col_count(int(titles.size()) + 1);
        for (int c = 0; c < titles.size(); ++c)
            table.set_cell(0, c + 1, titles[c]);
        for (int r = 0; r < rows.size(); ++r) {
            table.set_cell(r + 1, 0, QString::number(r + 1));
            for (int c = 0; c < rows[r].size(); ++c)
                table.set_cell(r + 1, c + 1, rows[r][c]);
        }
        state.field_names = titles;
        state.column_count = int(titles.size());
        state.row_count = int(rows.size());
    }

    void answer(const QString& text) { prompter.input_answers.enqueue({true, text}); }
    void cancel() { prompter.input_answers.enqueue({false, {}}); }
    void accept_proposal() { prompter.input_answers.enqueue({true, {}, true}); }
};

// When ColumnTypeWindow opens, clears the boxes of the given columns (1-based), so they
// are numeric, and closes it with its button.
inline void mark_numeric_when_asked(QList<int> numeric_columns) {
    when_modal_shows([numeric_columns](QWidget* w) {
        auto* window = qobject_cast<ColumnTypeWindow*>(w);
        if (!window) return;
        for (int n : numeric_columns)
            if (auto* box = window->findChild<QCheckBox*>(QStringLiteral("选择框%1").arg(n)))
                box->click();
        window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    });
}

} // namespace vx::test
