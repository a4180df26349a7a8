// The statements the export sends, on the carried empty database: results checked by our
// reader, mdbtools, mdb-reader and the consistency check; each failure where Jet fails.

#include "readers.h"
#include "services/jet/write/jet_writer.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using vx::jet::ExecError;
using vx::jet::ExecErrorKind;
using vx::jet::WriteSession;
using vx::test::read_all;

Q_DECLARE_METATYPE(ExecErrorKind)

namespace {

// Built so a failed first statement is tolerated by run_all's default: on a fresh file the leading
// DROP fails with UnknownTable, and on a later export it removes the old table. Keywords are
// accepted in lower case. The WHERE values 'b003' and 'c004' match the stored keys B003 and C004
// regardless of case. The text '3' is turned into the number 3 for the REAL column. The unlisted
// INSERT fills all four columns in declaration order despite its trailing semicolon.
const QStringList kCreateCustomers = {
    QStringLiteral("DROP TABLE [客户表]"),
    QStringLiteral("CREATE TABLE [客户表]"),
    QStringLiteral("ALTER TABLE [客户表] ADD [编号] VARCHAR(10) NOT NULL UNIQUE"),
    QStringLiteral("ALTER TABLE [客户表] ADD [名称] VARCHAR(30)"),
    QStringLiteral("ALTER TABLE [客户表] ADD [数量] REAL"),
    QStringLiteral("alter table [客户表] add [金额] double"),
    QStringLiteral("INSERT INTO [客户表] ([编号], [名称], [数量], [金额]) VALUES('A001', '张三', "
                   "1.5, 100.25)"),
    QStringLiteral("INSERT INTO [客户表] ([编号], [名称], [数量], [金额]) VALUES('a002', "
                   "'O''Brien', NULL, -2.5)"),
    QStringLiteral("INSERT INTO [客户表] ([编号]) VALUES('B003')"),
    QStringLiteral("UPDATE [客户表] SET [名称]='ｆｕｌｌ width' WHERE [编号]='b003'"),
    QStringLiteral("UPDATE [客户表] SET [数量]='3' WHERE [编号]='B003'"),
    QStringLiteral("INSERT INTO [客户表] VALUES('C004', 'café au lait', -0.75, 12345.5);"),
    QStringLiteral("UPDATE [客户表] SET [名称]='café 😀' WHERE [编号]='c004'"),
};

// Rows are tab-separated, with NULL shown as "<null>". The order is A001, B003, C004, a002,
// although they were inserted as A001, a002, B003, C004, so the capitalised keys come before the
// lowercase one. B003's 金额 was never set, and its 数量 reads 3 after the text update.
const QString kCustomerRows = QStringLiteral("A001\t张三\t1.5\t100.25\n"
                                             "B003\tｆｕｌｌ width\t3\t<null>\n"
                                             "C004\tcafé 😀\t-0.75\t12345.5\n"
                                             "a002\tO'Brien\t<null>\t-2.5");

// Each test writes the carried empty image into its own temporary folder, so no state passes
// between tests; the returned path is what WriteSession::open and the readers take.
QString fresh_database(const QTemporaryDir& dir, const QString& name = QStringLiteral("temp.mdb")) {
    const QString path = dir.path() + QLatin1Char('/') + name;
    vx::test::write_all(path, vx::jet::temp_mdb_image());
    return path;
}

// The default first_may_fail lets the opening DROP of an export list fail on a file that lacks the
// table. Pass false whenever every statement, the first included, must succeed.
void run_all(WriteSession& s, const QStringList& statements, bool first_may_fail = true) {
    for (int i = 0; i < statements.size(); ++i) {
        // Reset for each statement, so the message printed on failure belongs to that statement
        // alone.
        ExecError e{};
        const bool ok = s.execute(statements[i], &e);
        if (!ok && !(first_may_fail && i == 0))
            QFAIL(qPrintable(statements[i] + QStringLiteral(" -> ") + e.message));
    }
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QFETCH reads in the
// slot of the same name without that suffix.
class TestWriteSession : public QObject {
    Q_OBJECT
private slots:
    void export_statements_reach_every_reader();
    void failed_statement_changes_nothing_data();
    void failed_statement_changes_nothing();
    void duplicate_message_names_both_values();
    void drop_frees_the_table_and_its_catalog_rows();
    void exporting_again_fills_the_room_of_the_old_table();
    void nothing_reaches_the_file_before_commit();
    void many_tables_grow_the_catalog_indexes();
    void session_goes_on_after_commit();
    void inserts_alike_follow_the_table_as_it_is_now();
    void large_table_set_aside_comes_back_whole_data();
    void large_table_set_aside_comes_back_whole();
};

// Runs the full export on a fresh file, then again on the committed file after adding an unrelated
// table. This checks that the second run replaces only the exported table.
void TestWriteSession::export_statements_reach_every_reader() {
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY2(s, qPrintable(error));
    ExecError e{};
    // Checked by hand first because run_all would let this particular failure pass unseen.
    QVERIFY(!s->execute(QStringLiteral("DROP TABLE [客户表]"), &e));
    QCOMPARE(e.kind, ExecErrorKind::UnknownTable);
    run_all(*s, kCreateCustomers);
    QVERIFY2(s->commit(&error), qPrintable(error));
    vx::test::require_readers_agree(path, {QStringLiteral("客户表")}, QStringLiteral("客户表"),
                                    kCustomerRows);
    // Runs only where mdb-export is found on PATH; otherwise the schema check is skipped without
    // failing. A column declared UNIQUE must appear to mdbtools as a unique index named
    // table_column_idx.
    if (vx::test::mdbtools_present()) {
        bool ok = false;
        const QString schema = vx::test::run_tool(QStringLiteral("mdb-schema"),
                                                  {path, QStringLiteral("postgres")}, &ok);
        QVERIFY2(schema.contains(QStringLiteral(
                     "CREATE UNIQUE INDEX \"客户表_编号_idx\" ON \"客户表\" (\"编号\")")),
                 qPrintable(schema));
    }

    // The same export again: the table is dropped and built anew, other tables stay.
    s = WriteSession::open(path, QString(), &error);
    // A new session over the committed file, so the table from the first export now exists.
    QVERIFY(s);
    run_all(*s, {QStringLiteral("CREATE TABLE [其他]"),
                 QStringLiteral("ALTER TABLE [其他] ADD [x] DOUBLE"),
                 QStringLiteral("INSERT INTO [其他] ([x]) VALUES(7)")});
    // false because the leading DROP must now find and remove the table committed above.
    run_all(*s, kCreateCustomers, false);
    QVERIFY2(s->commit(&error), qPrintable(error));
    vx::test::require_readers_agree(path, {QStringLiteral("客户表"), QStringLiteral("其他")},
                                    QStringLiteral("客户表"), kCustomerRows);
    // The unrelated table keeps its one DOUBLE row; the value 7 prints as "7".
    vx::test::require_readers_agree(path, {QStringLiteral("客户表"), QStringLiteral("其他")},
                                    QStringLiteral("其他"), QStringLiteral("7"));
}

// Each statement below runs after kCreateCustomers, against a table with four rows, and must fail
// with the given kind.
void TestWriteSession::failed_statement_changes_nothing_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<ExecErrorKind>("kind");
    // 64 characters; with the extra "x" the 65-character name in the "65 chars" row is one over
    // the limit.
    const QString longest = QString(64, QLatin1Char('n'));
    QTest::newRow("not a statement") << "SELECT * FROM [客户表]" << ExecErrorKind::Syntax;
    QTest::newRow("open literal") << "INSERT INTO [客户表] ([编号]) VALUES('x)"
                                  << ExecErrorKind::Syntax;
    QTest::newRow("empty length") << "ALTER TABLE [客户表] ADD [x] VARCHAR()"
                                  << ExecErrorKind::Syntax;
    QTest::newRow("unknown type") << "ALTER TABLE [客户表] ADD [x] MONEY" << ExecErrorKind::Syntax;
    QTest::newRow("value count") << "INSERT INTO [客户表] ([编号], [名称]) VALUES('Z1')"
                                 << ExecErrorKind::Syntax;
    // TEXT(256) is one over the largest length, 255, used elsewhere in these tests.
    QTest::newRow("length 256") << "ALTER TABLE [客户表] ADD [x] TEXT(256)"
                                << ExecErrorKind::TooLong;
    QTest::newRow("dot in name") << "CREATE TABLE [a.b]" << ExecErrorKind::InvalidName;
    QTest::newRow("leading blank") << "CREATE TABLE [ a]" << ExecErrorKind::InvalidName;
    // U+3000, the ideographic space, counts as a leading blank just as an ASCII space does.
    QTest::newRow("leading ideographic blank")
        << "CREATE TABLE [\u3000a]" << ExecErrorKind::InvalidName;
    QTest::newRow("control char") << "ALTER TABLE [客户表] ADD [a\tb] REAL"
                                  << ExecErrorKind::InvalidName;
    QTest::newRow("65 chars") << "CREATE TABLE [" + longest + "x]" << ExecErrorKind::InvalidName;
    QTest::newRow("exists, other case") << "CREATE TABLE [客户表]" << ExecErrorKind::TableExists;
    // The lower-case spelling still collides with the system table, so names match without regard
    // to case.
    QTest::newRow("system table exists")
        << "CREATE TABLE [msysobjects]" << ExecErrorKind::TableExists;
    QTest::newRow("column exists")
        << "ALTER TABLE [客户表] ADD [名称] REAL" << ExecErrorKind::ColumnExists;
    // Refused because the four stored rows would hold NULL in the new column.
    QTest::newRow("not null on filled table")
        << "ALTER TABLE [客户表] ADD [x] REAL NOT NULL" << ExecErrorKind::NullNotAllowed;
    QTest::newRow("unknown table")
        << "INSERT INTO [无] ([a]) VALUES(1)" << ExecErrorKind::UnknownTable;
    QTest::newRow("unknown column")
        << "INSERT INTO [客户表] ([无]) VALUES(1)" << ExecErrorKind::UnknownColumn;
    QTest::newRow("unknown where column")
        << "UPDATE [客户表] SET [名称]='x' WHERE [无]=1" << ExecErrorKind::UnknownColumn;
    // Length is counted in characters: 31 copies of U+4E2D exceed VARCHAR(30) by one.
    QTest::newRow("31 chars in 30") << "INSERT INTO [客户表] ([编号], [名称]) VALUES('Z1', '" +
                                           QString(31, QChar(0x4E2D)) + "')"
                                    << ExecErrorKind::TooLong;
    QTest::newRow("text in REAL") << "INSERT INTO [客户表] ([编号], [数量]) VALUES('Z1', 'abc')"
                                  << ExecErrorKind::TypeMismatch;
    // 1e39 is beyond the largest single-precision float, about 3.4e38, so it cannot go into REAL.
    QTest::newRow("REAL overflow") << "INSERT INTO [客户表] ([编号], [数量]) VALUES('Z1', 1e39)"
                                   << ExecErrorKind::TypeMismatch;
    QTest::newRow("empty text in DOUBLE")
        << "UPDATE [客户表] SET [金额]='' WHERE [编号]='A001'" << ExecErrorKind::TypeMismatch;
    // 编号 is NOT NULL, so leaving it out of the column list is refused.
    QTest::newRow("key missing") << "INSERT INTO [客户表] ([名称]) VALUES('x')"
                                 << ExecErrorKind::NullNotAllowed;
    QTest::newRow("key set to NULL")
        << "UPDATE [客户表] SET [编号]=NULL WHERE [编号]='A001'" << ExecErrorKind::NullNotAllowed;
    // Keys compare without regard to case, full or half width, or trailing blanks, so each of
    // these three equals the stored A001.
    QTest::newRow("duplicate, case")
        << "INSERT INTO [客户表] ([编号]) VALUES('a001')" << ExecErrorKind::Duplicate;
    QTest::newRow("duplicate, width")
        << "INSERT INTO [客户表] ([编号]) VALUES('Ａ００１')" << ExecErrorKind::Duplicate;
    QTest::newRow("duplicate, trailing blanks")
        << "INSERT INTO [客户表] ([编号]) VALUES('A001  ')" << ExecErrorKind::Duplicate;
    QTest::newRow("duplicate by update")
        << "UPDATE [客户表] SET [编号]='b003' WHERE [编号]='A001'" << ExecErrorKind::Duplicate;
    // With no WHERE, all four rows would receive the key Q, so the second row already collides.
    QTest::newRow("one key for many rows")
        << "UPDATE [客户表] SET [编号]='Q'" << ExecErrorKind::Duplicate;
    // The same emoji is accepted in 名称 by kCreateCustomers; only a key column refuses it.
    QTest::newRow("emoji in key") << "INSERT INTO [客户表] ([编号]) VALUES('😀')"
                                  << ExecErrorKind::Unsupported;
    // Dropping a system table is Unsupported, while creating one is TableExists (see above).
    QTest::newRow("system table") << "DROP TABLE [MSysObjects]" << ExecErrorKind::Unsupported;
    QTest::newRow("drop unknown") << "DROP TABLE [无]" << ExecErrorKind::UnknownTable;
}

// After the refusal, the commit must still succeed and the file must hold exactly kCustomerRows
// and pass the consistency check. A partly applied statement would show up here.
void TestWriteSession::failed_statement_changes_nothing() {
    QFETCH(QString, statement);
    QFETCH(ExecErrorKind, kind);
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY(s);
    run_all(*s, kCreateCustomers);
    ExecError e{};
    QVERIFY(!s->execute(statement, &e));
    QCOMPARE(e.kind, kind);
    QVERIFY(!e.message.isEmpty());
    QVERIFY2(s->commit(&error), qPrintable(error));
    QCOMPARE(vx::test::rows_by_our_reader(path, QStringLiteral("客户表")), kCustomerRows);
    vx::test::require_consistent(read_all(path));
}

// Inserting 'c004 ' collides with C004. The message must quote both the value as typed and the key
// as stored.
void TestWriteSession::duplicate_message_names_both_values() {
    QTemporaryDir dir;
    QString error;
    auto s = WriteSession::open(fresh_database(dir), QString(), &error);
    run_all(*s, kCreateCustomers);
    ExecError e{};
    QVERIFY(!s->execute(QStringLiteral("INSERT INTO [客户表] ([编号]) VALUES('c004 ')"), &e));
    QVERIFY2(e.message.contains(QStringLiteral("'c004 '")) &&
                 e.message.contains(QStringLiteral("'C004'")),
             qPrintable(e.message));
}

// File size is taken with both tables committed. After the drop, the size must not change, and the
// freed room must serve the next export of the same name.
void TestWriteSession::drop_frees_the_table_and_its_catalog_rows() {
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    run_all(*s, kCreateCustomers);
    run_all(*s, {QStringLiteral("CREATE TABLE [留下]"),
                 QStringLiteral("ALTER TABLE [留下] ADD [k] TEXT(5) UNIQUE"),
                 QStringLiteral("INSERT INTO [留下] ([k]) VALUES('x')")});
    QVERIFY(s->commit(&error));
    const qint64 size_with_both = QFile(path).size();

    s = WriteSession::open(path, QString(), &error);
    ExecError e{};
    QVERIFY(s->execute(QStringLiteral("DROP TABLE [客户表]"), &e));
    // The drop is seen within the session before any commit, so a second drop finds nothing.
    QVERIFY(!s->execute(QStringLiteral("DROP TABLE [客户表]"), &e));
    QCOMPARE(e.kind, ExecErrorKind::UnknownTable);
    QVERIFY2(s->commit(&error), qPrintable(error));
    // The checker proves the freed pages are marked free and the catalog indexes hold only
    // live rows; the readers no longer see the table.
    vx::test::require_readers_agree(path, {QStringLiteral("留下")}, QStringLiteral("留下"),
                                    QStringLiteral("x"));
    QCOMPARE(QFile(path).size(), size_with_both);

    // The name is free again.
    s = WriteSession::open(path, QString(), &error);
    // The default first_may_fail lets the DROP fail again, since the name was freed above.
    run_all(*s, kCreateCustomers);
    QVERIFY(s->commit(&error));
    vx::test::require_readers_agree(path, {QStringLiteral("留下"), QStringLiteral("客户表")},
                                    QStringLiteral("客户表"), kCustomerRows);
}

// Exporting the same table again drops the old one and fills its room: the file keeps its
// size however often it is done, and the rows come back in the order they were written.
void TestWriteSession::exporting_again_fills_the_room_of_the_old_table() {
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    // Set by the first run; later runs must not make the file larger than this.
    qint64 first_size = 0;
    for (int run = 1; run <= 3; ++run) {
        QString error;
        auto s = WriteSession::open(path, QString(), &error);
        QVERIFY2(s, qPrintable(error));
        // On run 1 the DROP fails and is tolerated; on runs 2 and 3 it removes the previous run's
        // table.
        run_all(*s, {QStringLiteral("DROP TABLE [导出]"), QStringLiteral("CREATE TABLE [导出]"),
                     QStringLiteral("ALTER TABLE [导出] ADD [k] TEXT(10) UNIQUE"),
                     QStringLiteral("ALTER TABLE [导出] ADD [v] TEXT(100)")});
        QStringList written;
        for (int r = 0; r < 3000; ++r) {
            // Keys that do not sort in the order written: the index is not the order.
            const QString k = QString::number((r * 7919) % 3000);
            // The run number appears in every value, so a row left over from an earlier run would
            // not match written.
            const QString v = QStringLiteral("第%1次 第%2行 ").arg(run).arg(r).repeated(3);
            run_all(*s,
                    {QStringLiteral("INSERT INTO [导出] ([k], [v]) VALUES('%1', '%2')").arg(k, v)},
                    false);
            written.append(k + QLatin1Char('\t') + v);
        }
        QVERIFY2(s->commit(&error), qPrintable(error));
        const qint64 size = QFile(path).size();
        if (run == 1) first_size = size;
        // The message shows how many bytes the file grew past the first run.
        QVERIFY2(size <= first_size, qPrintable(QString::number(size - first_size)));

        vx::jet::OpenError open_error{};
        // Our reader opens the committed bytes directly and calls the callback once per row.
        // values[0] is k and values[1] is v, in declaration order.
        auto db =
            vx::jet::Database::open_bytes(vx::test::read_all(path), QString(), &open_error, &error);
        QVERIFY2(db, qPrintable(error));
        QStringList read;
        QVERIFY(db->read_rows(
            QStringLiteral("导出"),
            [&read](std::vector<vx::Value>& values) {
                read.append(vx::value_to_text(values[0]) + QLatin1Char('\t') +
                            vx::value_to_text(values[1]));
                // Returning true keeps the rows coming until the table's end.
                return true;
            },
            &error));
        // Rows must come back in insertion order, not in key order, on every run.
        QCOMPARE(read, written);
        if (run == 3)
            vx::test::require_readers_agree(path, {QStringLiteral("导出")}, QStringLiteral("导出"),
                                            vx::test::normalized_rows(written));
    }
}

// Executed statements must leave the file byte-for-byte untouched. A rollback discards them, so
// the following commit writes nothing and the table no longer exists for the session.
void TestWriteSession::nothing_reaches_the_file_before_commit() {
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    run_all(*s, kCreateCustomers);
    QCOMPARE(read_all(path), vx::jet::temp_mdb_image());
    s->rollback();
    QVERIFY(s->commit(&error));
    QCOMPARE(read_all(path), vx::jet::temp_mdb_image());
    ExecError e{};
    QVERIFY(!s->execute(QStringLiteral("INSERT INTO [客户表] ([编号]) VALUES('x')"), &e));
    QCOMPARE(e.kind, ExecErrorKind::UnknownTable);
}

void TestWriteSession::many_tables_grow_the_catalog_indexes() {
    // Enough tables that MSysObjects' name index needs several leaves and a node page,
    // and its data spills onto new pages.
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QStringList names;
    // 300 tables with long names. arg(i, 3, 10, '0') pads the counter, so i=7 becomes 007.
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("表格_%1_一个相当长的名字用来占满索引页")
                                 .arg(i, 3, 10, QLatin1Char('0'));
        names.append(name);
        // false because every CREATE must succeed; none of these names exists yet.
        run_all(*s,
                {QStringLiteral("CREATE TABLE [%1]").arg(name),
                 QStringLiteral("ALTER TABLE [%1] ADD [v] DOUBLE").arg(name)},
                false);
    }
    QVERIFY2(s->commit(&error), qPrintable(error));
    vx::test::require_readers_agree(path, names, QString(), QString());
    s = WriteSession::open(path, QString(), &error);
    ExecError e{};
    // Drops every even-numbered table, 150 in all, and blanks its name so that removeAll leaves
    // the 150 survivors.
    for (int i = 0; i < 300; i += 2) {
        QVERIFY(s->execute(QStringLiteral("DROP TABLE [%1]").arg(names[i]), &e));
        names[i].clear();
    }
    names.removeAll(QString());
    QVERIFY2(s->commit(&error), qPrintable(error));
    vx::test::require_readers_agree(path, names, QString(), QString());
}

void TestWriteSession::session_goes_on_after_commit() {
    // A committed table stays editable through the same session; the next commit writes
    // it anew in place of the old copy.
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    run_all(*s, kCreateCustomers);
    QVERIFY(s->commit(&error));
    // false because the table already exists and both statements must succeed on top of the
    // committed rows.
    run_all(*s,
            {QStringLiteral("INSERT INTO [客户表] ([编号], [名称]) VALUES('D005', '后来')"),
             QStringLiteral("UPDATE [客户表] SET [金额]=1 WHERE [编号]='A001'")},
            false);
    ExecError e{};
    // d005 matches the just-inserted D005 ignoring case, even though that row is not yet
    // committed.
    QVERIFY(!s->execute(QStringLiteral("INSERT INTO [客户表] ([编号]) VALUES('d005')"), &e));
    QCOMPARE(e.kind, ExecErrorKind::Duplicate);
    QVERIFY2(s->commit(&error), qPrintable(error));
    QString rows = kCustomerRows;
    // A001's 金额 becomes 1 through the UPDATE above.
    rows.replace(QStringLiteral("A001\t张三\t1.5\t100.25"), QStringLiteral("A001\t张三\t1.5\t1"));
    // D005 goes between C004 and a002, following the order of kCustomerRows in which capitalised
    // keys come first. Its unset 数量 and 金额 read <null>.
    rows.replace(QStringLiteral("\na002"), QStringLiteral("\nD005\t后来\t<null>\t<null>\na002"));
    vx::test::require_readers_agree(path, {QStringLiteral("客户表")}, QStringLiteral("客户表"),
                                    rows);
}

// The export's INSERTs all start alike, and only the first of a run is read whole: the
// later ones must still land in the table that name means now, with its columns as they
// are now, and be refused as a whole statement would be.
void TestWriteSession::inserts_alike_follow_the_table_as_it_is_now() {
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    const QStringList create = {QStringLiteral("CREATE TABLE [表]"),
                                QStringLiteral("ALTER TABLE [表] ADD [k] TEXT(5) UNIQUE"),
                                QStringLiteral("ALTER TABLE [表] ADD [v] DOUBLE")};
    // The head is 34 characters long, so a value text of n characters ends at character 34+n.
    const QString head = QStringLiteral("INSERT INTO [表] ([k], [v]) VALUES(");
    run_all(*s, create, false);
    run_all(*s, {head + QStringLiteral("'old', 1)"), head + QStringLiteral("'gone', 2)")}, false);

    // Each case pairs the text after head with the expected kind and a part the message must
    // contain.
    const struct {
        QString values;
        ExecErrorKind kind;
        QString message_part;
    } refused[] = {
        {QStringLiteral("'x', 1"), ExecErrorKind::Syntax, QStringLiteral("第 41 个字符")},
        {QStringLiteral("'x' 1)"), ExecErrorKind::Syntax, QStringLiteral("此处应为")},
        {QStringLiteral("'x', 1) 2"), ExecErrorKind::Syntax, QStringLiteral("多出了")},
        {QStringLiteral("'x')"), ExecErrorKind::Syntax, QStringLiteral("1 个值")},
        {QStringLiteral("'OLD', 3)"), ExecErrorKind::Duplicate, QStringLiteral("'old'")},
        {QStringLiteral("'toolong', 3)"), ExecErrorKind::TooLong, QStringLiteral("toolong")},
        {QStringLiteral("'y', 'z')"), ExecErrorKind::TypeMismatch, QStringLiteral("[v]")},
    };
    for (const auto& r : refused) {
        ExecError e{};
        QVERIFY2(!s->execute(head + r.values, &e), qPrintable(r.values));
        QCOMPARE(e.kind, r.kind);
        QVERIFY2(e.message.contains(r.message_part), qPrintable(e.message));
    }

    // The same name, a new table: the run starts over there.
    run_all(*s, QStringList{QStringLiteral("DROP TABLE [表]")} + create, false);
    run_all(*s, {head + QStringLiteral("'new', 3)")}, false);
    ExecError e{};
    // old was a key of the dropped table only, so the new table accepts it again.
    QVERIFY(s->execute(head + QStringLiteral("'old', 4)"), &e)); // free again in this table
    // A column added under rows already stored: they hold NULL in it.
    run_all(*s,
            {QStringLiteral("ALTER TABLE [表] ADD [w] REAL"), head + QStringLiteral("'last', 5)"),
             QStringLiteral("UPDATE [表] SET [w]=6 WHERE [k]='NEW'")},
            false);
    QVERIFY2(s->commit(&error), qPrintable(error));
    vx::test::require_readers_agree(path, {QStringLiteral("表")}, QStringLiteral("表"),
                                    QStringLiteral("last\t5\t<null>\n"
                                                   "new\t3\t6\n"
                                                   "old\t4\t<null>"));
}

// A table of several megabytes keeps only its newest rows in memory until the commit; the
// rest wait in a temporary file. Rows from there are changed, looked up and written like
// any other; where no temporary file can be made, they all stay in memory.
void TestWriteSession::large_table_set_aside_comes_back_whole_data() {
    // true keeps TMPDIR as it is; false points it at a regular file so that no temporary file can
    // be created.
    QTest::addColumn<bool>("temporary_folder_usable");
    QTest::newRow("rows in a temporary file") << true;
    QTest::newRow("no temporary folder") << false;
}

void TestWriteSession::large_table_set_aside_comes_back_whole() {
    QFETCH(bool, temporary_folder_usable);
    QTemporaryDir dir;
    const QString path = fresh_database(dir);
    // TMPDIR is saved before any change and restored by the scope guard however the test ends, so
    // later tests see the value it had before.
    const QByteArray old_tmpdir = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", old_tmpdir); });
    if (!temporary_folder_usable) {
        // A file where the folder should be: no temporary file can go there, even for root.
        const QString not_a_folder = dir.path() + QStringLiteral("/not-a-folder");
        // The database folder was created before TMPDIR changes, so only temporary files are
        // affected.
        vx::test::write_all(not_a_folder, "x");
        qputenv("TMPDIR", QFile::encodeName(not_a_folder));
    }

    QString error;
    auto s = WriteSession::open(path, QString(), &error);
    QVERIFY2(s, qPrintable(error));
    run_all(*s,
            {QStringLiteral("CREATE TABLE [大表]"),
             QStringLiteral("ALTER TABLE [大表] ADD [k] TEXT(10) UNIQUE"),
             QStringLiteral("ALTER TABLE [大表] ADD [g] TEXT(5)"),
             QStringLiteral("ALTER TABLE [大表] ADD [t] TEXT(255)")},
            false);
    // About 7 MB of rows: the first ones leave memory.
    const int count = 25000;
    QStringList expected;
    for (int r = 0; r < count; ++r) {
        // Keys run from K00000 to K24999; the padding makes them sort in insertion order.
        const QString k = QStringLiteral("K%1").arg(r, 5, 10, QLatin1Char('0'));
        // Values cycle through G0 to G6, so every seventh row has G3.
        const QString g = QStringLiteral("G%1").arg(r % 7);
        // For r=0, "行0 " is 3 characters, and 40 copies give 120, so nothing is cut. For r=12345,
        // the 7-character piece gives 280, which left(250) cuts to 250.
        const QString t = QString(QStringLiteral("行%1 ").arg(r)).repeated(40).left(250);
        run_all(*s,
                {QStringLiteral("INSERT INTO [大表] ([k], [g], [t]) VALUES('%1', '%2', '%3')")
                     .arg(k, g, t)},
                false);
        // The trailing <null> stands for n, the column that is only added after all inserts.
        expected.append(QStringList{k, g, t, QStringLiteral("<null>")}.join(QLatin1Char('\t')));
    }
    // Changed by key, by a column that is not a key, and in layout, early rows included.
    run_all(*s,
            {QStringLiteral("UPDATE [大表] SET [t]='改过' WHERE [k]='K00010'"),
             QStringLiteral("UPDATE [大表] SET [g]='G9' WHERE [g]='G3'"),
             QStringLiteral("ALTER TABLE [大表] ADD [n] DOUBLE"),
             QStringLiteral("UPDATE [大表] SET [n]=2.5 WHERE [k]='K00001'")},
            false);
    // Applies the four statements above to the expected rows: K00010's t, K00001's n (the fourth
    // cell), and G3 turned into G9 in every seventh row.
    for (QString& row : expected) {
        QStringList cells = row.split(QLatin1Char('\t'));
        if (cells[0] == QStringLiteral("K00010")) cells[2] = QStringLiteral("改过");
        if (cells[0] == QStringLiteral("K00001")) cells[3] = QStringLiteral("2.5");
        if (cells[1] == QStringLiteral("G3")) cells[1] = QStringLiteral("G9");
        row = cells.join(QLatin1Char('\t'));
    }
    QVERIFY2(s->commit(&error), qPrintable(error));
    QCOMPARE(vx::test::rows_by_our_reader(path, QStringLiteral("大表")),
             vx::test::normalized_rows(expected));
}

// Generates main() without creating a GUI application, since none of these tests needs one.
QTEST_GUILESS_MAIN(TestWriteSession)
#include "test_write_session.moc"
