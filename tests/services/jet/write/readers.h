/*
 * Each rows_by_* function collects one line per row from a reader (our own, mdb-export, or
 * mdb-reader) and passes the lines to normalized_rows, while each tables_by_* function returns a
 * sorted list of table names. require_readers_agree first runs the consistency check on the file,
 * then compares our reader against the expected tables and rows, then each external tool. A tool
 * that is not installed is skipped with a warning rather than failing the test.
 */
#pragma once
// A table's rows as each reader sees them, in one comparable form: one line per row,
// cells tab-separated, numbers in shortest form, NULL as "<null>", lines sorted.

#include "services/jet/jet_database.h"
#include "write_test_support.h"

#include <QStringList>

namespace vx::test {

// Any cell that parses as a double is rewritten with ten significant digits, so "12.50" and "1e3"
// become "12.5" and "1000". A text cell that happens to look numeric changes the same way on every
// side.
inline QString normalized_cell(const QString& cell) {
    bool ok = false;
    const double d = cell.toDouble(&ok);
    return ok ? QString::number(d, 'g', 10) : cell;
}

// Sorting removes the order in which each reader happens to return rows. Splitting on tabs means a
// tab inside a cell would be taken as a cell boundary.
inline QString normalized_rows(QStringList rows) {
    for (QString& r : rows) {
        QStringList cells = r.split(QLatin1Char('\t'));
        for (QString& c : cells)
            c = normalized_cell(c);
        r = cells.join(QLatin1Char('\t'));
    }
    rows.sort();
    return rows.join(QLatin1Char('\n'));
}

inline QString rows_by_our_reader(const QString& path, const QString& table) {
    vx::jet::OpenError err;
    QString message;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open");
    // The whole file is read into memory and opened from those bytes.
    auto db = vx::jet::Database::open_bytes(f.readAll(), QString(), &err, &message);
    if (!db) return QStringLiteral("open failed: ") + message;
    QStringList rows;
    QString error;
    const bool ok = db->read_rows(
        table,
        [&rows](std::vector<vx::Value>& values) {
            QStringList cells;
            for (const vx::Value& v : values)
                cells.append(v.is_null() ? QStringLiteral("<null>") : vx::value_to_text(v));
            rows.append(cells.join(QLatin1Char('\t')));
            return true;
        },
        &error);
    if (!ok) return QStringLiteral("read failed: ") + error;
    return normalized_rows(rows);
}

inline QString rows_by_mdbtools(const QString& path, const QString& table) {
    bool ok = false;
    // The flags are: -H drops the header row, -Q leaves text unquoted, -d sets a tab delimiter,
    // and -0 sets the NULL marker, giving the same shape as rows_by_our_reader.
    const QString out = run_tool(QStringLiteral("mdb-export"),
                                 {QStringLiteral("-H"), QStringLiteral("-Q"), QStringLiteral("-d"),
                                  QStringLiteral("\t"), QStringLiteral("-0"),
                                  QStringLiteral("<null>"), path, table},
                                 &ok);
    if (!ok) return QStringLiteral("mdb-export failed");
    // SkipEmptyParts drops the empty piece after the final newline.
    return normalized_rows(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

inline QString rows_by_mdb_reader(const QString& path, const QString& table) {
    bool ok = false;
    const QString out = mdb_reader_dump(path, table, &ok);
    if (!ok) return QStringLiteral("mdb-reader failed");
    QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Unlike the mdb-export call, the mdb-reader dump starts with a header line, which has to be
    // removed before comparing.
    if (!lines.isEmpty()) lines.removeFirst(); // column header
    return normalized_rows(lines);
}

inline QStringList tables_by_mdbtools(const QString& path) {
    bool ok = false;
    // The -1 option prints one table name per line.
    QStringList names = run_tool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path}, &ok)
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

inline QStringList tables_by_mdb_reader(const QString& path) {
    bool ok = false;
    QStringList names =
        mdb_reader_dump(path, QString(), &ok).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Names starting with MSys (system tables) are dropped so this list can equal the user-table
    // lists of the other readers.
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [](const QString& n) { return n.startsWith(QLatin1String("MSys")); }),
        names.end());
    names.sort();
    return names;
}

inline QStringList tables_by_our_reader(const QString& path) {
    vx::jet::OpenError err;
    QString message;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    auto db = vx::jet::Database::open_bytes(f.readAll(), QString(), &err, &message);
    // On failure a one-element list carrying the message is returned, so the QCOMPARE output shows
    // why.
    if (!db) return {QStringLiteral("open failed: ") + message};
    QStringList names = db->user_tables();
    names.sort();
    return names;
}

// Every reader lists the same user tables and, for `table`, the same rows as `expected`.
inline void require_readers_agree(const QString& path, const QStringList& tables,
                                  const QString& table, const QString& expected) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file must pass the consistency check before any reader output is compared.
    require_consistent(f.readAll());
    QStringList want = tables;
    want.sort();
    QCOMPARE(tables_by_our_reader(path), want);
    if (!table.isEmpty()) QCOMPARE(rows_by_our_reader(path, table), expected);
    if (mdbtools_present()) {
        QCOMPARE(tables_by_mdbtools(path), want);
        bool schema_ok = false;
        const QString schema =
            run_tool(QStringLiteral("mdb-schema"), {path, QStringLiteral("postgres")}, &schema_ok);
        QVERIFY2(schema_ok, "mdb-schema failed");
        // mdb-schema must emit a postgres CREATE TABLE IF NOT EXISTS line for every expected
        // table, otherwise the whole schema is printed.
        for (const QString& t : want)
            QVERIFY2(schema.contains(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\"").arg(t)),
                     qPrintable(schema));
        if (qEnvironmentVariableIsSet("VX_SHOW_SCHEMA")) qInfo("%s", qPrintable(schema));
        // mdbtools 1.0 converts text as UCS-2 and prints a character outside the Basic
        // Multilingual Plane as "??".
        QString narrowed;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (expected[i].isHighSurrogate() && i + 1 < expected.size() &&
                expected[i + 1].isLowSurrogate()) {
                narrowed += QStringLiteral("??");
                ++i;
            } else {
                narrowed += expected[i];
            }
        }
        if (!table.isEmpty()) QCOMPARE(rows_by_mdbtools(path, table), narrowed);
    } else {
        qWarning("mdbtools not installed: that oracle was skipped");
    }
    if (mdb_reader_present()) {
        QCOMPARE(tables_by_mdb_reader(path), want);
        if (!table.isEmpty()) QCOMPARE(rows_by_mdb_reader(path, table), expected);
    } else {
        qWarning("mdb-reader not installed (tests/oracles/install.sh): that oracle was skipped");
    }
}

} // namespace vx::test
