// Workbook benchmarks, run by hand:
//   bench_workbook make-input OUT.xlsx ROWS  a ROWS x 10 sheet with Chinese text and dates
//                                            (turned into .xls by run_benchmarks.sh)
//   bench_workbook read FILE                 our reader, then python3-xlrd on the same
//                                            file when it is an .xls; rows per second
//   bench_workbook write ROWS DIR            ROWS x 10 through XlsxWriter and through
//                                            libxlsxwriter alone
//   bench_workbook read-once FILE            one whole read touching every cell, for timing
//                                            the process; prints the heap the cells hold
//   bench_workbook list FILE                 what the import wizard reads: the sheets, their
//                                            sizes and header rows

#include "services/workbook/workbook.h"
#include "services/workbook/xlsx_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <xlsxwriter.h>

#include <malloc.h>

#include <cstdio>
#include <ctime>

namespace {

const char* const kNames[] = {"张三", "李四", "王五", "赵六", "孙七", "周八", "吴九", "郑十"};
const char* const kCities[] = {"北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区"};

// The text of cell (r, c) for the text columns, the same in every writer.
QByteArray text_cell(int r, int c) {
    // Only columns 1, 4, 7 and 9 are asked for, so the default case serves column 9 alone: row 3
    // gives "备注 3 第9列".
    switch (c) {
    case 1:
        return QByteArray(kNames[r % 8]) + QByteArray::number(r);
    case 4:
        return kCities[r % 4];
    case 7:
        // Row 2 gives 2 * 7919 = 15838, so the cell reads "NO-15838".
        return "NO-" + QByteArray::number(r * 7919 % 1000003);
    default:
        return "备注 " + QByteArray::number(r) + " 第" + QByteArray::number(c) + "列";
    }
}
// The same four columns are text in make_input and in both writers of write, so every writer gets
// the same cells.
bool is_text_column(int c) {
    return c == 1 || c == 4 || c == 7 || c == 9;
}

int make_input(const char* path, int rows) {
    lxw_workbook_options o{};
    // In constant memory mode libxlsxwriter writes each row out once the next one starts, so rows
    // must come in order, as these loops give them.
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path, &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "数据");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    const char* titles[] = {"编号", "姓名", "日期", "金额", "城市",
                            "时间", "数量", "代码", "比率", "备注"};
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < 10; ++c) {
            if (is_text_column(c)) {
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text_cell(r, c).constData(),
                                       nullptr);
            } else if (c == 2) {
                // Whole numbers shown through the date format, cycling every 5000 rows.
                worksheet_write_number(ws, lxw_row_t(r), 2, 40000 + r % 5000, date);
            } else if (c == 5) {
                // The whole part cycles every 3000 rows and the fraction gives a time of day: row
                // 43200 gives 43000 + 1200 + 0.5.
                worksheet_write_number(ws, lxw_row_t(r), 5,
                                       43000 + r % 3000 + (r % 86400) / 86400.0, stamp);
            } else {
                // Column 3 gets r * 1.25, column 8 gets r / 7, columns 0 and 6 get r; row 4 gives
                // 5, about 0.571 and 4.
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c),
                                       c == 3   ? r * 1.25
                                       : c == 8 ? r / 7.0
                                                : r,
                                       nullptr);
            }
        }
    }
    // workbook_close writes the file out; its failure becomes exit code 1.
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

int read(const QString& path) {
    // CPU seconds as well as wall seconds: the machine is shared, and CPU time is what
    // a comparison between two readers can trust.
    double best = 1e99, best_cpu = 1e99;
    int rows = 0;
    qsizetype cells = 0;
    // Three rounds, with the least wall time and the least CPU time each kept on their own, so the
    // two may come from different rounds.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu0 = std::clock();
        vx::wb::OpenError e;
        QString m;
        auto book = vx::wb::Workbook::open(path, &e, &m);
        if (!book) {
            std::fprintf(stderr, "%s\n", qPrintable(m));
            return 1;
        }
        const vx::wb::Sheet& s = book->sheet(0);
        cells = 0;
        // Every cell of the first sheet is fetched, so the time covers reading values and not only
        // opening the file.
        for (int r = 0; r < s.row_count(); ++r)
            for (int c = 0; c < s.column_count(); ++c)
                cells += s.cell(r, c).is_null() ? 0 : 1;
        best = std::min(best, t.nsecsElapsed() / 1e9);
        best_cpu = std::min(best_cpu, double(std::clock() - cpu0) / CLOCKS_PER_SEC);
        rows = s.row_count();
    }
    std::printf("ours:  %d rows, %lld cells: wall %.3f s = %.0f rows/s, cpu %.3f s = %.0f rows/s "
                "(best of 3)\n",
                rows, static_cast<long long>(cells), best, rows / best, best_cpu, rows / best_cpu);
    // The xlrd comparison is made only for .xls files; any other file ends after our own line.
    if (!path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) return 0;
    // The script counts non-empty values as ours counts non-null cells, and prints four
    // blank-separated fields: rows, cells, best wall and best CPU seconds.
    const QString script = QStringLiteral(
        "import sys, time, xlrd\n"
        "best = cpu = 1e99\n"
        "for _ in range(3):\n"
        "    t = time.perf_counter()\n"
        "    c = time.process_time()\n"
        "    b = xlrd.open_workbook(sys.argv[1])\n"
        "    s = b.sheet_by_index(0)\n"
        "    n = sum(1 for r in range(s.nrows) for v in s.row_values(r) if v != '')\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "    cpu = min(cpu, time.process_time() - c)\n"
        "print(s.nrows, n, best, cpu)\n");
    QProcess p;
    // The file path follows the script as sys.argv[1]; waitForFinished(-1) waits without a time
    // limit.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "xlrd failed: %s\n", p.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    const double xlrd_s = f.value(2).toDouble(), xlrd_cpu = f.value(3).toDouble();
    std::printf("xlrd:  %s rows, %s cells: wall %.3f s = %.0f rows/s, cpu %.3f s = %.0f rows/s "
                "(best of 3)\n",
                f.value(0).constData(), f.value(1).constData(), xlrd_s,
                f.value(0).toDouble() / xlrd_s, xlrd_cpu, f.value(0).toDouble() / xlrd_cpu);
    // A ratio above 1 means our reader is faster: xlrd at 3.0 s against ours at 0.5 s prints 6.0
    // x.
    std::printf("ours faster than xlrd: %.1f x by wall time, %.1f x by cpu time\n", xlrd_s / best,
                xlrd_cpu / best_cpu);
    return 0;
}

int read_once(const QString& path) {
    // The heap in use is sampled before opening and again at the print, while book still holds its
    // cells, so the difference is what the cells take.
    const size_t heap0 = mallinfo2().uordblks;
    vx::wb::OpenError e;
    QString m;
    auto book = vx::wb::Workbook::open(path, &e, &m);
    if (!book) {
        std::fprintf(stderr, "%s\n", qPrintable(m));
        return 1;
    }
    qsizetype cells = 0, chars = 0;
    for (int i = 0; i < book->sheet_count(); ++i) {
        const vx::wb::Sheet& s = book->sheet(i);
        for (int r = 0; r < s.row_count(); ++r)
            for (int c = 0; c < s.column_count(); ++c) {
                const vx::Value v = s.cell(r, c);
                cells += v.is_null() ? 0 : 1;
                // Characters are counted in UTF-16 units of the text values.
                if (v.kind() == vx::Value::Kind::Text) chars += v.as_text().size();
            }
    }
    std::printf("cells %lld chars %lld heap_kb %zu\n", static_cast<long long>(cells),
                static_cast<long long>(chars), (mallinfo2().uordblks - heap0) / 1024);
    return 0;
}

int list(const QString& path) {
    vx::wb::OpenError e;
    QString m;
    auto book = vx::wb::Workbook::open(path, &e, &m, {1, -1});
    if (!book) {
        std::fprintf(stderr, "%s\n", qPrintable(m));
        return 1;
    }
    for (int i = 0; i < book->sheet_count(); ++i) {
        const vx::wb::Sheet& s = book->sheet(i);
        QStringList header;
        // The header is row 0 as the cells show it, the same texts that become column names.
        for (int c = 0; c < s.column_count(); ++c)
            header << s.display_text(0, c);
        std::printf("%s\t%d x %d\t%s\n", qPrintable(s.name()), s.row_count(), s.column_count(),
                    qPrintable(header.join(u',')));
    }
    return 0;
}

// Both writers get identical cells, text in the four text columns and r * 1.5 + c elsewhere (row
// 2, column 3 gives 6), so the gap between the times is what XlsxWriter adds.
int write(int rows, const QString& dir) {
    // Ours, through XlsxWriter.
    QElapsedTimer t;
    t.start();
    std::clock_t cpu0 = std::clock();
    vx::wb::XlsxWriter w;
    QString error;
    if (!w.open(dir + QStringLiteral("/bench_ours.xlsx"), QStringLiteral("数据"), &error)) return 1;
    w.set_text_columns(1, 1);
    w.set_text_columns(4, 4);
    w.set_text_columns(7, 7);
    w.set_text_columns(9, 9);
    // Unlike make_input, row 0 here holds data rather than titles.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 10; ++c)
            if (is_text_column(c))
                w.write_text(r, c, QString::fromUtf8(text_cell(r, c)));
            else
                w.write_number(r, c, r * 1.5 + c);
    if (!w.close(&error)) return 1;
    const double ours = t.nsecsElapsed() / 1e9;
    const double ours_cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;

    // libxlsxwriter alone, the same cells and formats from UTF-8 bytes.
    t.restart();
    cpu0 = std::clock();
    const QByteArray raw_path = (dir + QStringLiteral("/bench_raw.xlsx")).toUtf8();
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    // ZIP64 lets the archive grow beyond the limits of the plain zip format, for large ROWS.
    o.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(raw_path.constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "数据");
    lxw_format* txt = workbook_add_format(wb);
    format_set_num_format(txt, "@");
    // The "@" text format goes on the four text columns and on each string cell, matching what
    // set_text_columns asks of XlsxWriter.
    for (int c : {1, 4, 7, 9})
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), LXW_DEF_COL_WIDTH, txt);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 10; ++c)
            if (is_text_column(c))
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text_cell(r, c).constData(),
                                       txt);
            else
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), r * 1.5 + c, nullptr);
    // The timing includes closing, where the file is actually written out.
    workbook_close(wb);
    const double raw = t.nsecsElapsed() / 1e9;
    const double raw_cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    // Rows per CPU second divides ROWS by each writer's own CPU time.
    std::printf("write %d x 10: XlsxWriter wall %.2f s cpu %.2f s (%.0f rows/cpu-s); "
                "libxlsxwriter alone wall %.2f s cpu %.2f s (%.0f rows/cpu-s)\n",
                rows, ours, ours_cpu, rows / ours_cpu, raw, raw_cpu, rows / raw_cpu);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Each command is matched by its exact argument count; a ROWS that is not a number reads as 0
    // and writes no data rows.
    if (a.size() == 4 && a[1] == u"make-input") return make_input(argv[2], a[3].toInt());
    if (a.size() == 3 && a[1] == u"read") return read(a[2]);
    if (a.size() == 4 && a[1] == u"write") return write(a[2].toInt(), a[3]);
    if (a.size() == 3 && a[1] == u"read-once") return read_once(a[2]);
    if (a.size() == 3 && a[1] == u"list") return list(a[2]);
    std::fputs("usage: bench_workbook make-input OUT.xlsx ROWS | read FILE | write ROWS DIR | "
               "read-once FILE | list FILE\n",
               stderr);
    return 1;
}
