// Exports a 100,000 x 10 grid into temp.mdb and into a workbook and prints how long each
// step takes. Run by hand: QT_QPA_PLATFORM=offscreen ./bench_exports [rows] [access]
// "access": only the whole export to Access, as the button runs it; VX_BENCH_KEEP=PATH keeps
// the database it wrote.

#include "export/access_statements.h"
#include "export/exports.h"
#include "services/automation/excel_book_model.h"
#include "services/automation/excel_server.h"
#include "services/automation/spreadsheet_opener.h"
#include "services/jet/write/jet_writer.h"
#include "support/workspace_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace vx;

namespace {

// Odd columns hold text and even columns hold numbers throughout the benchmark.
constexpr int kColumns = 10;

// Stands in for opening the exported spreadsheet. It only records the path, which main later
// measures and removes.
class NullOpener : public SpreadsheetOpener {
public:
    QString path;
    bool available() override { return true; }
    bool open(const QString& p, QString*) override {
        path = p;
        return true;
    }
};

// Inside one bulk update, fills row 0 with titles and column 0 with row numbers. For r = 3, column
// 2 gets 3 × 1.25 + 2 = "5.75" and column 3 gets "文本3-3".
void fill(GridTable& grid, AppState& st, int rows) {
    grid.begin_bulk();
    grid.set_row_count(rows + 1);
    grid.set_col_count(kColumns + 1);
    st.field_names.clear();
    for (int c = 1; c <= kColumns; ++c) {
        grid.set_cell(0, c, QStringLiteral("列%1").arg(c));
        st.field_names << QStringLiteral("列%1").arg(c);
    }
    for (int r = 1; r <= rows; ++r) {
        grid.set_cell(r, 0, QString::number(r));
        for (int c = 1; c <= kColumns; ++c)
            grid.set_cell(r, c,
                          c % 2 ? QStringLiteral("文本%1-%2").arg(r).arg(c)
                                : QString::number(r * 1.25 + c, 'g', 12));
    }
    grid.end_bulk();
    st.column_count = kColumns;
    st.row_count = rows;
}

// Closes ColumnTypeWindow as soon as it shows, after marking the even columns numeric.
void answer_column_window() {
    // A zero timer fires once the event loop runs, which is inside the export's modal loop. Until
    // a modal widget is active, it re-arms itself.
    QTimer::singleShot(0, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return answer_column_window();
        // Clicks 选择框2, 4, 6, 8 and 10, the even columns.
        for (int c = 2; c <= kColumns; c += 2)
            if (auto* box = w->findChild<QAbstractButton*>(QStringLiteral("选择框%1").arg(c)))
                box->click();
        w->close();
    });
}

// Converts nanoseconds to seconds.
double seconds(QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A non-numeric first argument gives 0 rows.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const bool access_only = argc > 2 && QByteArray(argv[2]) == "access";
    test::WorkspaceHarness harness;
    Workspace& ws = harness.ws;
    GridTable& grid = harness.table;
    AppState& st = harness.state;
    test::ScriptedPrompter& prompter = harness.prompter;
    DbConnection& db = harness.export_db;
    const QTemporaryDir& dir = harness.dir;

    QElapsedTimer t;
    t.start();
    fill(grid, st, rows);
    std::printf("grid filled with %d x %d: %.2f s\n", rows, kColumns, seconds(t));

    // Access, step by step: the statements alone, the engine, the file.
    if (!access_only) {
        // All statements are built in memory first, so their cost is timed apart from the
        // engine's.
        jet::ensure_temp_mdb(ws.temp_mdb_dir);
        QStringList names = st.field_names;
        InsertBuilder insert(QStringLiteral("bench"), names);
        std::vector<QString> statements;
        statements.reserve(size_t(rows));
        t.restart();
        for (int r = 1; r <= rows; ++r) {
            insert.start_row();
            for (int c = 1; c <= kColumns; ++c) {
                const QString cell = grid.get_cell(r, c);
                // Odd columns go in as text. Even columns go in as literals, or NULL when
                // numeric_literal yields none.
                if (c % 2)
                    insert.add_text(cell);
                else
                    insert.add_literal(numeric_literal(cell).value_or(QStringLiteral("NULL")));
            }
            statements.push_back(insert.finish_row());
        }
        std::printf("access: statements built: %.2f s\n", seconds(t));
        db.open(access_connect_string(ws.temp_mdb_dir));
        // Dropping the table first lets repeated runs recreate it. Its result is ignored.
        db.execute(drop_table_statement(QStringLiteral("bench")));
        db.execute(create_table_statement(QStringLiteral("bench")));
        // Text columns get size 40 and numeric ones 0.
        for (int c = 1; c <= kColumns; ++c)
            db.execute(
                add_column_statement(QStringLiteral("bench"), names[c - 1], c % 2 ? 40 : 0, false));
        t.restart();
        int failed = 0;
        for (const QString& s : statements)
            failed += !db.execute(s);
        std::printf("access: engine (execute): %.2f s, %d failed\n", seconds(t), failed);
        t.restart();
        // Closing is timed apart, because that step writes the file.
        const bool closed = db.close();
        std::printf("access: file written (close): %.2f s%s, %lld bytes\n", seconds(t),
                    closed ? "" : " FAILED",
                    (long long)QFileInfo(temp_mdb_path(ws.temp_mdb_dir)).size());
    }

    // The whole export to Access, as the button runs it.
    {
        // Answers are consumed in order: "whole" first, then "40" for each of the five text
        // columns 1, 3, 5, 7 and 9.
        prompter.input_answers.enqueue({true, QStringLiteral("whole")});
        for (int c = 1; c <= kColumns; c += 2)
            prompter.input_answers.enqueue({true, QStringLiteral("40")});
        // Armed before the export, so the watcher is waiting when the column window opens.
        answer_column_window();
        t.restart();
        run_export_to_access(ws);
        std::printf("access: whole export: %.2f s (%s)\n", seconds(t),
                    qPrintable(prompter.messages.value(prompter.messages.size() - 1).left(60)));
        if (qEnvironmentVariableIsSet("VX_BENCH_KEEP"))
            QFile::copy(temp_mdb_path(ws.temp_mdb_dir), qEnvironmentVariable("VX_BENCH_KEEP"));
        if (access_only) return 0;
    }

    // Spreadsheet, step by step: the server's workbook, then the file.
    auto opener = std::make_shared<NullOpener>();
    // Exports to a spreadsheet now reach the NullOpener instead of a real program.
    register_excel_server(opener, ws.temp_mdb_dir);
    {
        // Armed again, because the watcher stops after closing one window.
        answer_column_window();
        t.restart();
        run_export_to_excel(ws);
        const double whole = seconds(t);
        std::printf("workbook: whole export: %.2f s, %lld bytes\n", whole,
                    (long long)QFileInfo(opener->path).size());

        // Rebuilds the workbook by hand to time its steps. Cells are copied row by row into one
        // block, and the odd columns are given the text format "@".
        SheetModel sheet(QStringLiteral("Sheet1"));
        auto block = std::make_shared<PasteBlock>();
        block->rows = rows;
        block->columns = kColumns;
        t.restart();
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                block->cells.push_back(grid.get_cell(r, c));
        std::printf("workbook: cells taken from the grid: %.2f s\n", seconds(t));
        for (int c = 1; c <= kColumns; c += 2)
            sheet.set_number_format(CellArea{1, c, rows + 1, c}, QStringLiteral("@"));
        t.restart();
        // The paste starts in the second row.
        sheet.paste(2, 1, *block);
        std::printf("workbook: engine (paste into the sheet): %.2f s\n", seconds(t));
        BookModel book;
        book.sheets.push_back(std::make_unique<SheetModel>(std::move(sheet)));
        QString error;
        t.restart();
        // Written into the temporary directory, apart from the file the export made.
        const bool ok = write_book_xlsx(book, dir.filePath(QStringLiteral("bench.xlsx")), &error);
        std::printf("workbook: file written: %.2f s%s\n", seconds(t), ok ? "" : " FAILED");
    }
    // Removes the file the export produced, which the temporary directory does not cover.
    QFile::remove(opener->path);
    return 0;
}
