// Benchmark, run by hand: a 65,000 x 10 sheet loaded into the grid. It times the reading
// of the file alone (open, query, one walk over the records), then the whole load, and
// reports what the grid filling adds to the reading.
//   bench_sheet_load [rows]

#include "app/app_state.h"
#include "app/workspace.h"
#include "grid/table_grid.h"
#include "import_excel/grid_loader.h"
#include "services/odbc/db_connection.h"
#include "support/scripted_prompter.h"
#include "xlsx_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 65000;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.xlsx");
    vx::test::SheetData sheet{"数据", {}};
    QVariantList header;
    for (int c = 1; c <= 10; ++c) header << QStringLiteral("列名%1").arg(c);
    sheet.rows << header;
    for (int r = 1; r <= rows; ++r) {
        QVariantList row;
        for (int c = 1; c <= 10; ++c)
            row << (c % 2 ? QVariant(QStringLiteral("张三李四%1").arg(r * c)) : QVariant(r * 0.5 + c));
        sheet.rows << row;
    }
    if (!vx::test::write_workbook(path, {sheet})) return 1;

    vx::test::ScriptedPrompter prompter;
    vx::AppState state;
    state.query_sql = QStringLiteral("select *  from [数据$]  ");
    state.column_count = 10;
    for (int c = 1; c <= 10; ++c) state.field_names << QStringLiteral("列名%1").arg(c);

    QElapsedTimer timer;
    timer.start();
    {
        vx::DbConnection db;
        if (!db.open(vx::excel_connect_string(path))) return 2;
        const int h = db.query(state.query_sql);
        int n = 0;
        for (db.first(h); !db.at_end(h); db.next(h)) ++n;
        db.close_recordset(h);
        db.close();
        if (n != rows) return 3;
    }
    const qint64 reading = timer.elapsed();

    vx::TableGrid grid;
    grid.resize(760, 300);
    grid.show();
    QProgressBar progress;
    progress.show();
    vx::DbConnection loader(&prompter);
    vx::Workspace ws;
    ws.grid = &grid;
    ws.progress = &progress;
    ws.state = &state;
    ws.prompter = &prompter;
    ws.loader_db = &loader;
    QApplication::processEvents();

    timer.restart();
    vx::load_sheet(ws, path);
    const qint64 whole = timer.elapsed();
    QApplication::processEvents();
    const qint64 shown = timer.elapsed();

    if (grid.row_count() != rows + 1 || !prompter.messages.isEmpty()) return 4;
    std::printf("rows %d x 10 columns\n", rows);
    std::printf("reading alone (open, query, walk): %lld ms\n", static_cast<long long>(reading));
    std::printf("whole load into the grid:          %lld ms\n", static_cast<long long>(whole));
    std::printf("beyond reading:                    %lld ms\n",
                static_cast<long long>(whole - reading));
    std::printf("until the grid has repainted:      %lld ms\n", static_cast<long long>(shown));
    return 0;
}
