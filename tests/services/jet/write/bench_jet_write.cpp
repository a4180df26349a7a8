// Writes 100,000 rows x 10 columns (a unique text key, Chinese text, numbers) into a fresh
// empty database through the statements the export sends, and prints rows per second,
// the file size, the peak memory of the write against that size, and the time a plain copy
// of the file takes; then reads the table back with our reader and, when installed, with
// mdb-export, compares the row counts and runs the consistency check.
//   bench_jet_write [rows] [--updates] [--no-check]
//   --updates: one INSERT and nine UPDATEs per row
//   --no-check: stop after the write (so that a whole-process measure is the write's)
//   bench_jet_write --check FILE: only runs the consistency check on FILE
//   VX_BENCH_INTO=FILE: writes into a copy of FILE instead of an empty database
// Statements are made in batches outside the timed part, so that their texts do not add
// to the memory measured.

#include "services/jet/jet_database.h"
#include "services/jet/write/consistency_check.h"
#include "services/jet/write/jet_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {
// Processor time of this process: the machine may be shared, so wall time alone misleads.
double cpu_ms() {
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

// Peak resident memory of this process so far, in KB (0 when the system does not say).
long peak_kb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

// The statements of rows [first, first + count).
QStringList row_statements(int first, int count, bool updates) {
    static const QStringList words = {
        QStringLiteral("北京市朝阳区"),     QStringLiteral("上海浦东新区"),
        QStringLiteral("广州天河"),         QStringLiteral("深圳南山科技园"),
        QStringLiteral("杭州西湖区文三路"), QStringLiteral("成都高新区")};
    static const QStringList names = {
        QStringLiteral("文本1"), QStringLiteral("文本2"), QStringLiteral("文本3"),
        QStringLiteral("文本4"), QStringLiteral("文本5"), QStringLiteral("数值1"),
        QStringLiteral("数值2"), QStringLiteral("数值3"), QStringLiteral("数值4")};
    QStringList out;
    for (int r = first; r < first + count; ++r) {
        const QString key = QStringLiteral("'客户%1'").arg(r, 8, 10, QLatin1Char('0'));
        QStringList values = {key};
        for (int c = 1; c <= 5; ++c)
            values << QStringLiteral("'%1%2号'").arg(words[(r + c) % words.size()]).arg(r % 997);
        for (int c = 1; c <= 4; ++c)
            values << QString::number((r * 37 + c) % 100000 / 8.0);
        if (!updates) {
            out << QStringLiteral("INSERT INTO [基准] ([编号], [文本1], [文本2], [文本3], [文本4], "
                                  "[文本5], [数值1], [数值2], [数值3], [数值4]) VALUES(%1)")
                       .arg(values.join(QStringLiteral(", ")));
        } else {
            out << QStringLiteral("INSERT INTO [基准] ([编号]) VALUES(%1)").arg(key);
            for (int c = 0; c < 9; ++c)
                out << QStringLiteral("UPDATE [基准] SET [%1]=%2 WHERE [编号]=%3")
                           .arg(names[c], values[c + 1], key);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 100000;
    bool updates = false;
    bool check = true;
    if (app.arguments().value(1) == QLatin1String("--check")) {
        QFile f(app.arguments().value(2));
        if (!f.open(QIODevice::ReadOnly)) return 1;
        const QStringList problems = vx::jet::write::check_database(f.readAll());
        std::printf("consistency check: %s\n",
                    problems.isEmpty() ? "clean" : qPrintable(problems.join('\n')));
        return problems.isEmpty() ? 0 : 2;
    }
    for (const QString& a : app.arguments().mid(1)) {
        if (a == QLatin1String("--updates"))
            updates = true;
        else if (a == QLatin1String("--no-check"))
            check = false;
        else
            rows = a.toInt();
    }
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/temp.mdb");
    // VX_BENCH_INTO: export into a copy of that database (say one holding the table
    // already, as a repeated export finds it) instead of an empty one.
    if (qEnvironmentVariableIsSet("VX_BENCH_INTO")) {
        if (!QFile::copy(qEnvironmentVariable("VX_BENCH_INTO"), path)) return 1;
        std::printf("into a copy of a database of %lld bytes\n", QFile(path).size());
    } else if (!vx::jet::ensure_temp_mdb(dir.path())) {
        return 1;
    }

    QStringList statements = {
        QStringLiteral("DROP TABLE [基准]"), QStringLiteral("CREATE TABLE [基准]"),
        QStringLiteral("ALTER TABLE [基准] ADD [编号] VARCHAR(20) NOT NULL UNIQUE")};
    for (int c = 1; c <= 5; ++c)
        statements << QStringLiteral("ALTER TABLE [基准] ADD [文本%1] VARCHAR(30)").arg(c);
    for (int c = 1; c <= 4; ++c)
        statements << QStringLiteral("ALTER TABLE [基准] ADD [数值%1] %2")
                          .arg(c)
                          .arg(c % 2 ? "DOUBLE" : "REAL");
    const long start_kb = peak_kb();

    // Only the statements and the commit are timed; making each batch is not.
    qint64 statements_ms = 0;
    double statements_cpu = 0;
    QElapsedTimer timer;
    QString error;
    timer.start();
    double cpu_start = cpu_ms();
    auto session = vx::jet::WriteSession::open(path, QString(), &error);
    if (!session) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        return 1;
    }
    vx::jet::ExecError e{};
    qint64 failed = 0;
    constexpr int kBatch = 1000;
    for (int first = 0;; first += kBatch) {
        for (const QString& s : statements)
            if (!session->execute(s, &e)) ++failed;
        statements_ms += timer.elapsed();
        statements_cpu += cpu_ms() - cpu_start;
        if (first >= rows) break;
        statements = row_statements(first, std::min(kBatch, rows - first), updates);
        timer.start();
        cpu_start = cpu_ms();
    }
    statements.clear();
    const long statements_peak_kb = peak_kb();
    timer.start();
    cpu_start = cpu_ms();
    if (!session->commit(&error)) {
        std::fprintf(stderr, "commit: %s\n", qPrintable(error));
        return 1;
    }
    session.reset(); // as the export closes its connection
    const qint64 commit_ms = timer.elapsed();
    const double commit_cpu = cpu_ms() - cpu_start;
    const qint64 total_ms = statements_ms + commit_ms;
    const double total_cpu = statements_cpu + commit_cpu;
    const long write_peak_kb = peak_kb();

    QElapsedTimer copy_timer;
    copy_timer.start();
    const QString copy = dir.path() + QStringLiteral("/copy.mdb");
    QFile::copy(path, copy);
    const qint64 copy_ms = copy_timer.elapsed();

    const qint64 size = QFile(path).size();
    QFile::remove(copy);
    if (qEnvironmentVariableIsSet("VX_BENCH_KEEP")) // keep the file for other readers
        QFile::copy(path, qEnvironmentVariable("VX_BENCH_KEEP"));
    std::printf("rows %d (%s), failed statements %lld (the DROP of a missing table is one)\n", rows,
                updates ? "INSERT + 9 UPDATEs each" : "one INSERT each", failed);
    std::printf("wall time: statements %lld ms, commit %lld ms, total %lld ms: %.0f rows/s\n",
                statements_ms, commit_ms, total_ms, rows * 1000.0 / std::max<qint64>(1, total_ms));
    std::printf("processor time: statements %.0f ms, commit %.0f ms, total %.0f ms: %.0f rows/s\n",
                statements_cpu, commit_cpu, total_cpu, rows * 1000.0 / std::max(1.0, total_cpu));
    std::printf("file %lld bytes (%.1f MB); plain copy of it %lld ms\n", size, size / 1048576.0,
                copy_ms);
    std::printf("peak memory of the write: %ld KB (%ld KB before it, %ld KB after the "
                "statements) = %.2f x the file\n",
                write_peak_kb, start_kb, statements_peak_kb,
                write_peak_kb * 1024.0 / std::max<qint64>(1, size));
    if (!check) return 0;

    // Read back: every row through our reader, then through mdb-export.
    QElapsedTimer read_timer;
    read_timer.start();
    const double read_cpu_start = cpu_ms();
    vx::jet::OpenError open_error = vx::jet::OpenError::None;
    auto db = vx::jet::Database::open(path, QString(), &open_error, &error);
    qint64 read_rows = 0;
    if (!db || !db->read_rows(
                   QStringLiteral("基准"),
                   [&](std::vector<vx::Value>&) {
                       ++read_rows;
                       return true;
                   },
                   &error))
        std::fprintf(stderr, "read back: %s\n", qPrintable(error));
    const qint64 read_ms = read_timer.elapsed();
    std::printf("read back by our reader: %lld rows, wall %lld ms, processor %.0f ms\n", read_rows,
                read_ms, cpu_ms() - read_cpu_start);
    db.reset();
    if (!QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty()) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("mdb-export"), {path, QStringLiteral("基准")});
        qint64 lines = 0;
        while (p.waitForReadyRead(600000) || p.bytesAvailable() > 0)
            while (p.canReadLine()) {
                p.readLine();
                ++lines;
            }
        p.waitForFinished(-1);
        const qint64 ms = t.elapsed();
        std::printf("read back by mdb-export: %lld rows, wall %lld ms (ours/mdb-export %.2f)\n",
                    std::max<qint64>(0, lines - 1), ms, double(read_ms) / std::max<qint64>(1, ms));
    }

    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QStringList problems = vx::jet::write::check_database(f.readAll());
    std::printf("consistency check: %s\n",
                problems.isEmpty() ? "clean" : qPrintable(problems.first()));
    return problems.isEmpty() ? 0 : 2;
}
