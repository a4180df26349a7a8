// Shows the main window with a small sample table and saves a picture of it:
//   main_window_shot <out.png> [manual-import.png]
// Run under Xvfb (docs/make-screenshot.sh) or with QT_QPA_PLATFORM=offscreen.

#include "app/main_window.h"
#include "grid/grid_procedures.h"
#include "grid/table_grid.h"
#include "state/app_state.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication is built first, so Qt's own options such as -platform are taken out of argv
    // before the argument count is checked.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: main_window_shot <out.png> [manual-import.png]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);

    vx::AppState state;
    vx::MainWindow window(state);
    vx::TableGrid& grid = *window.grid();
    vx::GridTable& table = grid.table();
    const QStringList titles{"工号", "姓名", "部门", "入职日期", "月薪"};
    const QList<QStringList> rows{
        {"1001", "王芳", "财务部", "2019年3月1日", "8600"},
        {"1002", "李强", "销售部", "2020年7月15日", "7200"},
        {"1003", "张伟", "技术部", "2018年11月5日", "12500"},
        {"1004", "陈静", "人事部", "2021年2月20日", "6800"},
        {"1005", "刘洋", "技术部", "2022年9月1日", "11000"},
        {"1006", "赵敏", "销售部", "2017年6月12日", "9300"},
    };
    // The table starts as just the corner cell; each title goes in at column i + 1 and each sample
    // adds one row labelled 1 to 6, so data cells start at (1, 1) and row 0 and column 0 hold the
    // titles and labels.
    table.reset();
    table.set_row_count(1);
    table.set_col_count(1);
    for (int i = 0; i < titles.size(); ++i)
        table.insert_column(titles[i], i + 1);
    for (int r = 0; r < rows.size(); ++r) {
        table.insert_row(QString::number(r + 1));
        for (int c = 0; c < rows[r].size(); ++c)
            table.set_cell(r + 1, c + 1, rows[r][c]);
    }
    const int widths[] = {60, 70, 80, 120, 80};
    for (int c = 0; c < 5; ++c)
        table.set_column_width(c + 1, widths[c]);
    table.set_column_width(0, 40);
    vx::sync_field_names(table, state);
    // A cursor and a selected block are set so the picture shows how both are drawn.
    grid.set_cursor(3, 3);
    grid.select_range(2, 2, 4, 3);

    window.show();
    // Clicking the button by its object name opens the manual import window through the same path
    // a user's click takes.
    if (argc == 3) window.findChild<QPushButton*>(QStringLiteral("按钮_手动导入"))->click();
    // The 800 ms wait lets the deferred layout of the first show and the painting finish before
    // the window is grabbed.
    QTimer::singleShot(800, &app, [&] {
        bool saved = window.grab().save(out, "PNG");
        // The second save comes first in the expression, so it is written even when the first save
        // failed; the exit code is 0 only when every picture asked for was saved.
        if (argc == 3)
            saved = window.manual_import_window()->grab().save(QString::fromLocal8Bit(argv[2]),
                                                               "PNG") &&
                    saved;
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", argv[1]);
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}
