// Benchmark, run by hand: a 65,000 x 10 sheet loaded into the grid. It times the reading
// of the file alone (open, query, one walk over the records), then the whole load, and
// reports what the grid filling adds to the reading, with the process's memory after each
// step (now and at its peak).
//   bench_sheet_load [rows] [FILE]
// With FILE the sheet is written there when it does not exist yet and read from there;
// a second run then measures the load alone, without the memory that making it took.
// Excel's largest sheet is 1048575 rows under the title row.

#include "grid/table_grid.h"
#include "import_wizard/grid_loader.h"
#include "services/dialogs/progress_bar_reporter.h"
#include "services/odbc/db_connection.h"
#include "state/app_state.h"
#include "state/workspace.h"
#include "support/scripted_prompter.h"
#include "support/xlsx_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

// CPU time of this process: on a busy machine it tells more than the wall clock.
long long cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Resident memory now and at its highest so far, in MB, from the kernel's account.
void print_memory(const char* when) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return;
    long long now_kb = 0, peak_kb = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            now_kb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("VmHWM:"))
            peak_kb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    std::printf("memory %-32s now %lld MB, peak %lld MB\n", when, now_kb / 1024, peak_kb / 1024);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 65000;

    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath("bench.xlsx");
    if (!QFileInfo::exists(path)) {
        vx::test::SheetData sheet{"数据", {}};
        QVariantList header;
        for (int c = 1; c <= 10; ++c)
            header << QStringLiteral("列名%1").arg(c);
        sheet.rows << header;
        for (int r = 1; r <= rows; ++r) {
            QVariantList row;
            for (int c = 1; c <= 10; ++c)
                row << (c % 2 ? QVariant(QStringLiteral("张三李四%1").arg(r * c))
                              : QVariant(r * 0.5 + c));
            sheet.rows << row;
        }
        if (!vx::test::write_workbook(path, {sheet})) return 1;
    }
    print_memory("with the file written");

    vx::test::ScriptedPrompter prompter;
    vx::AppState state;
    state.query_sql = QStringLiteral("select *  from [数据$]  ");
    state.column_count = 10;
    for (int c = 1; c <= 10; ++c)
        state.field_names << QStringLiteral("列名%1").arg(c);

    // The file is read twice on its own, so the load is compared with a warm reading.
    QElapsedTimer timer;
    qint64 reading = 0;
    long long reading_cpu = 0;
    for (int pass = 0; pass < 2; ++pass) {
        timer.start();
        const long long cpu0 = cpu_ms();
        vx::DbConnection db;
        if (!db.open(vx::excel_connect_string(path))) return 2;
        const int h = db.query(state.query_sql);
        int n = 0;
        for (db.first(h); !db.at_end(h); db.next(h))
            ++n;
        db.close_recordset(h);
        db.close();
        if (n != rows) {
            std::fprintf(stderr, "the file has %d records, not %d\n", n, rows);
            return 3;
        }
        reading = timer.elapsed();
        reading_cpu = cpu_ms() - cpu0;
        std::printf("reading alone, pass %d (open, query, walk): %lld ms, cpu %lld ms\n", pass + 1,
                    static_cast<long long>(reading), reading_cpu);
    }
    print_memory("after reading twice");

    vx::TableGrid grid;
    grid.resize(760, 300);
    grid.show();
    QProgressBar progress_bar;
    progress_bar.show();
    vx::ProgressBarReporter progress(&progress_bar);
    vx::DbConnection loader(&prompter);
    vx::Workspace ws;
    ws.table = &grid.table();
    ws.grid = &grid;
    ws.progress = &progress;
    ws.state = &state;
    ws.prompter = &prompter;
    ws.loader_db = &loader;
    QApplication::processEvents();

    timer.restart();
    const long long cpu0 = cpu_ms();
    vx::load_sheet(ws, path);
    const qint64 whole = timer.elapsed();
    const long long whole_cpu = cpu_ms() - cpu0;
    QApplication::processEvents();
    const qint64 shown = timer.elapsed();
    print_memory("with the sheet in the grid");

    if (grid.table().row_count() != rows + 1 || !prompter.messages.isEmpty()) return 4;
    std::printf("rows %d x 10 columns\n", rows);
    std::printf("whole load into the grid:          %lld ms, cpu %lld ms\n",
                static_cast<long long>(whole), whole_cpu);
    std::printf("beyond reading:                    %lld ms, cpu %lld ms\n",
                static_cast<long long>(whole - reading), whole_cpu - reading_cpu);
    std::printf("until the grid has repainted:      %lld ms\n", static_cast<long long>(shown));
    return 0;
}
