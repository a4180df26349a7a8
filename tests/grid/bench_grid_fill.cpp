// Times the grid the way the loaders fill it: 100,000 rows of 10 columns appended one at a
// time between begin_bulk and end_bulk, with the view shown. Also times the other whole-
// grid operations on that table. Run by hand:
//   QT_QPA_PLATFORM=offscreen bench_grid_fill [rows [fill-only]]

#include "grid/grid_procedures.h"
#include "grid/table_grid.h"
#include "state/app_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

double time_ms(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// The cell texts are made beforehand (the loaders make theirs from the values they read),
// so the figure is the grid's own work.
void fill(vx::GridTable& table, const std::vector<QString>& texts, int rows, int columns,
          bool bulk) {
    table.reset();
    table.set_row_count(1);
    table.set_col_count(1);
    for (int c = 1; c <= columns; ++c)
        table.insert_column(QStringLiteral("字段%1").arg(c), c);
    if (bulk) table.begin_bulk();
    size_t next = 0;
    for (int r = 1; r <= rows; ++r) {
        table.insert_row();
        table.set_cell(r, 0, texts[next++]);
        for (int c = 1; c <= columns; ++c)
            table.set_cell(r, c, texts[next++]);
    }
    if (bulk) table.end_bulk();
    QCoreApplication::processEvents(); // the view lays out and paints once
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int columns = 10;

    vx::TableGrid grid;
    grid.resize(712, 352);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid)) return 1;

    std::vector<QString> texts;
    const double making = time_ms([&] {
        texts.reserve(size_t(rows) * (columns + 1));
        for (int r = 1; r <= rows; ++r) {
            texts.push_back(QString::number(r));
            for (int c = 1; c <= columns; ++c)
                texts.push_back(QStringLiteral("值%1-%2").arg(r).arg(c));
        }
    });
    std::printf("grid fill, %d rows x %d columns, view shown\n", rows, columns);
    std::printf("  (making the texts beforehand:    %8.1f ms)\n", making);
    std::printf("  bulk fill + first paint:         %8.1f ms\n",
                time_ms([&] { fill(grid.table(), texts, rows, columns, true); }));
    if (argc > 2) return 0; // the fill alone, for a profiler

    vx::AppState state;
    std::printf("  renumber_row_titles:             %8.1f ms\n",
                time_ms([&] { vx::renumber_row_titles(grid.table()); }));
    std::printf("  select_all + selection text:     %8.1f ms\n", time_ms([&] {
                    grid.select_all();
                    volatile qsizetype n = grid.selection_text().size();
                    (void)n;
                }));
    // Every other row emptied, then the clean-up removes half the table.
    for (int r = 2; r < grid.table().row_count(); r += 2)
        for (int c = 1; c <= columns; ++c)
            grid.table().set_cell(r, c, QString());
    std::printf("  clear_empty_rows_and_columns:    %8.1f ms (removes %d rows)\n",
                time_ms([&] { vx::clear_empty_rows_and_columns(grid.table(), state); }), rows / 2);

    const int plain_rows = rows / 10;
    std::printf("  without bulk, %6d rows:        %8.1f ms\n", plain_rows,
                time_ms([&] { fill(grid.table(), texts, plain_rows, columns, false); }));
    return 0;
}
