// Times a filtered and sorted query over 100,000 rows of 10 columns and reports the peak
// memory. Run by hand: bench_query [rows]
#include "db_connection.h"
#include "memory_source.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

// `ru_maxrss` is the peak resident size so far, which Linux reports in kilobytes. It never falls,
// so the figures printed below are peaks, not current use.
long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Values come from the row number alone, so every run builds the same table. Example for r = 30:
// the date is 2005-07-03, the class is 30, and the score is (30 × 7919) % 1000 / 10 = 57.0. Column
// c is empty on every fifth row, and column d alternates false and true.
vx::odbc::RowTable make_table(int rows) {
    vx::odbc::RowTable t;
    t.column_names = {"编号", "姓名", "班级", "成绩", "日期", "备注", "a", "b", "c", "d"};
    t.numeric_text.assign(10, false);
    t.rows.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        vx::DateTime dt{2000 + r % 25, 1 + r % 12, 1 + r % 28};
        t.rows.push_back({vx::Value::real(r), vx::Value::text(QStringLiteral("张%1").arg(r % 997)),
                          vx::Value::real(r % 40), vx::Value::real((r * 7919) % 1000 / 10.0),
                          vx::Value::datetime(dt),
                          vx::Value::text(QStringLiteral("note %1").arg(r)),
                          vx::Value::real(r * 0.5), vx::Value::text(QStringLiteral("x")),
                          r % 5 ? vx::Value::real(r) : vx::Value(), vx::Value::boolean(r % 2)});
    }
    return t;
}

// The same rows written as a workbook, to time the whole road: read, filter, sort.
bool write_workbook(const QString& path, const vx::odbc::RowTable& t) {
    // Only the close result is checked; it reports whether the file was written.
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    // The header names fill row 0, and data starts at row 1.
    for (int c = 0; c < t.column_count(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), t.column_names[c].toUtf8().constData(),
                               nullptr);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        for (size_t c = 0; c < t.rows[r].size(); ++c) {
            const vx::Value& v = t.rows[r][c];
            const auto row = lxw_row_t(r + 1);
            const auto col = lxw_col_t(c);
            // Empty values are skipped and leave blank cells. Dates become serial numbers shown as
            // yyyy-mm-dd, so the file reader sees them as dates.
            if (v.kind() == vx::Value::Kind::Text)
                worksheet_write_string(sheet, row, col, v.as_text().toUtf8().constData(), nullptr);
            else if (v.kind() == vx::Value::Kind::DateTime)
                worksheet_write_number(sheet, row, col, vx::datetime_to_serial(v.as_datetime()),
                                       date);
            else if (v.kind() == vx::Value::Kind::Bool)
                worksheet_write_boolean(sheet, row, col, v.as_bool(), nullptr);
            else if (!v.is_null())
                worksheet_write_number(sheet, row, col, v.to_double(), nullptr);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// Each of the 10 columns is converted to text, so the time covers the query and the reading of
// every value, not only the query.
void run(vx::DbConnection& db, const char* q) {
    QElapsedTimer timer;
    timer.start();
    const int h = db.query(QString::fromUtf8(q));
    long n = 0;
    for (db.first(h); !db.at_end(h); db.next(h)) {
        for (int c = 1; c <= 10; ++c)
            (void)vx::value_to_text(db.read(h, c));
        ++n;
    }
    std::printf("%6lld ms  %7ld records  %s\n", (long long)timer.elapsed(), n, q);
    db.close_recordset(h);
}

} // namespace

// Runs the three queries first on rows held in memory, then on the same rows written to a workbook
// and opened through an Excel connect string. A non-numeric row count from `atoi` gives 0 rows.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    const long base_kb = peak_rss_kb();
    auto source = std::make_unique<vx::odbc::MemorySource>();
    source->add(QStringLiteral("Sheet1$"), make_table(rows));
    // The difference from `base_kb` is how much the peak grew while the table was built.
    const long data_kb = peak_rss_kb();
    vx::DbConnection db;
    db.open_source(std::move(source));

    const char* queries[] = {
        "select *  from [Sheet1$]  ",
        "select *  from [Sheet1$]  where 班级>5 and 姓名 like '张1%' ORDER BY 成绩 DESC,编号 ASC",
        "select *  from [Sheet1$]  where 日期 >= #2010-01-01#  ORDER BY 姓名 ASC",
    };
    std::printf("rows held in memory:\n");
    for (const char* q : queries)
        run(db, q);
    std::printf("memory: rows in memory %ld KB, peak %ld KB\n", data_kb - base_kb, peak_rss_kb());
    db.close();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    // A second copy of the table is built for the file, since the first one was handed to the
    // memory source.
    if (!write_workbook(path, make_table(rows))) return 1;
    QElapsedTimer timer;
    // The time printed next covers only opening the workbook. Each query is timed on its own by
    // `run`.
    timer.start();
    vx::DbConnection file_db;
    if (!file_db.open(QStringLiteral("ODBC;DBQ=") + path +
                      QStringLiteral(";Driver={Microsoft Excel Driver (*.xls)}; "))) {
        std::printf("open failed: %s\n", qPrintable(file_db.last_error()));
        return 1;
    }
    std::printf("workbook file: open %lld ms\n", (long long)timer.elapsed());
    for (const char* q : queries)
        run(file_db, q);
    std::printf("memory: peak %ld KB\n", peak_rss_kb());
    return 0;
}
