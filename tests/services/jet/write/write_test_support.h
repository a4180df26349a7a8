#pragma once
// Helpers shared by the writer's tests: whole-file reads and writes, the consistency check
// as an assertion, and the independent readers (mdbtools, the mdb-reader npm package) as oracles.

#include "services/jet/write/consistency_check.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

namespace vx::test {

// The whole file; empty when it cannot be read.
inline QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Replaces the file's contents with `bytes`.
inline void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline void require_consistent(const QByteArray& file) {
    const QStringList problems = vx::jet::write::check_database(file);
    if (!problems.isEmpty())
        QFAIL(qPrintable(QStringLiteral("consistency check failed:\n") +
                         problems.mid(0, 10).join('\n')));
}

inline bool mdbtools_present() {
    return !QStandardPaths::findExecutable("mdb-export").isEmpty();
}

inline QString oracle_dir() {
    return QStringLiteral(VX_SOURCE_DIR "/tests/oracles");
}

inline bool mdb_reader_present() {
    return QFile::exists(oracle_dir() + QStringLiteral("/node_modules/mdb-reader/package.json")) &&
           !QStandardPaths::findExecutable("node").isEmpty();
}

// Runs a program and returns its standard output; fails the test on a non-zero exit.
inline QString run_tool(const QString& program, const QStringList& args, bool* ok) {
    QProcess p;
    p.start(program, args);
    *ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!*ok)
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(' ')),
                 p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Table names and their rows as the mdb-reader package sees them: one line per row,
// values separated by tabs (NULL as "<null>"), rows sorted.
inline QString mdb_reader_dump(const QString& path, const QString& table, bool* ok) {
    return run_tool(QStringLiteral("node"),
                    {oracle_dir() + QStringLiteral("/dump_table.mjs"), path, table}, ok);
}

} // namespace vx::test
