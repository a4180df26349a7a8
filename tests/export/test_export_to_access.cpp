// The button 导出到Access, driven headless: scripted dialogs, the real ColumnTypeWindow,
// and the file checked with our Access reader and with mdbtools.

#include "export/exports.h"
#include "export_fixture.h"
#include "services/jet/jet_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace vx;
using vx::test::ExportWorkspace;
using vx::test::mark_numeric_when_asked;

namespace {

// This is the start of the message shown after a finished export. Tests match it with startsWith
// because the rest of the message lists what was not stored.
const QString kDone = QStringLiteral("数据已经输入到:");

QString mdb_path(const ExportWorkspace& w) {
    // The export writes its database as temp.mdb in the workspace folder.
    return w.dir.filePath(QStringLiteral("temp.mdb"));
}

std::unique_ptr<jet::Database> open_db(const ExportWorkspace& w) {
    jet::OpenError error = jet::OpenError::None;
    QString message;
    // The file is opened with default options. On failure the reason is logged and a null pointer
    // is returned, so the caller's QVERIFY(db) fails with the reason in the log.
    auto db = jet::Database::open(mdb_path(w), {}, &error, &message);
    if (!db) qWarning("temp.mdb does not open: %s", qPrintable(message));
    return db;
}

QList<QList<Value>> rows_of(const jet::Database& db, const QString& table) {
    QList<QList<Value>> rows;
    QString error;
    db.read_rows(
        table,
        [&](std::vector<Value>& row) {
            rows << QList<Value>(row.begin(), row.end());
            return true;
        },
        &error);
    return rows;
}

// stdout of an mdbtools command, empty when it is not installed or fails.
QString mdbtool(const QString& tool, const QStringList& args) {
    // An empty result makes the caller skip rather than fail, so the test passes where mdbtools is
    // absent, after the checks with jet::Database have run.
    if (QStandardPaths::findExecutable(tool).isEmpty()) return {};
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestExportToAccess : public QObject {
    Q_OBJECT
private slots:
    void one_insert_per_row_with_every_column();
    void bad_cells_cost_only_themselves();
    void length_proposal_is_the_longest_text();
    void unusable_database_gives_one_message_and_stops_data();
    void unusable_database_gives_one_message_and_stops();
    void table_name_data();
    void table_name();
    void column_problems_are_reported_and_skipped();
    void rebuilding_a_table_keeps_the_others();
    void no_data_column_touches_no_file();
};

// Text apostrophes, a key column other than the first, rows sharing a first-column value,
// numbers past single precision, empty numeric cells: all stored as typed.
void TestExportToAccess::one_insert_per_row_with_every_column() {
    ExportWorkspace w;
    w.load({QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("编号"),
            QStringLiteral("备注")},
           {{QStringLiteral("O'Neil"), QStringLiteral("13912345678"), QStringLiteral("-1E20"),
             QStringLiteral("it's")},
            {QStringLiteral("O'Neil"), QStringLiteral(" 123456789.25 "), QStringLiteral("2"),
             QString()},
            {QStringLiteral("张三"), QString(), QStringLiteral("３"), QStringLiteral("'")}});
    // key_column counts from 1, so 3 is 编号, the column that must get the unique index.
    w.state.key_column_on = true;
    w.state.key_column = 3;
    // The old name is only the proposal in the name box; the typed answer replaces it.
    w.state.table_name = QStringLiteral("旧名");
    // Answers are used in the order the export asks for them: the table name first, then a length
    // for each text column from left to right.
    w.answer(QStringLiteral("客户"));
    w.answer(QStringLiteral("20")); // 姓名
    w.answer(QStringLiteral("10")); // 备注
    // Columns 2 and 3 are ticked as numeric in ColumnTypeWindow; the others stay text, so they are
    // each asked a length.
    mark_numeric_when_asked({2, 3});
    run_export_to_access(w.ws);

    QCOMPARE(w.state.table_name, QStringLiteral("客户"));
    QCOMPARE(w.prompter.messages.size(), 1);
    QVERIFY2(w.prompter.messages.front().startsWith(kDone + mdb_path(w) +
                                                    QStringLiteral("中，数据表的名字为：客户。")),
             qPrintable(w.prompter.messages.front()));
    QVERIFY(!w.prompter.messages.front().contains(QStringLiteral("未能存入")));
    // Prompt 0 is the table name, so prompt 1 is the first length.
    QCOMPARE(w.prompter.input_prompts.at(1), QStringLiteral("请输入列 [姓名]数据的最大字符数："));
    // The progress bar is back at 0 once the export ends.
    QCOMPARE(w.progress.position, 0);

    auto db = open_db(w);
    QVERIFY(db);
    const auto table = db->table(QStringLiteral("客户"));
    QVERIFY(table);
    QCOMPARE(int(table->columns.size()), 4);
    QCOMPARE(table->columns[0].type, int(jet::kText));
    QCOMPARE(table->columns[0].max_chars, 20);
    QCOMPARE(table->columns[1].type, int(jet::kDouble));
    QCOMPARE(table->columns[2].type, int(jet::kDouble));
    QCOMPARE(table->columns[3].max_chars, 10);
    bool unique_key = false;
    for (const jet::IndexInfo& ix : table->indexes)
        unique_key |= ix.unique && ix.columns == QStringList{QStringLiteral("编号")};
    QVERIFY(unique_key);

    // 13912345678 comes back as an exact double and ' 123456789.25 ' is trimmed. The full-width 3
    // reads as 3 and an empty numeric cell is null, while an empty text cell stays empty text.
    const QList<QList<Value>> rows = rows_of(*db, QStringLiteral("客户"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0],
             (QList<Value>{Value::text(QStringLiteral("O'Neil")), Value::real(13912345678.0),
                           Value::real(-1e20), Value::text(QStringLiteral("it's"))}));
    QCOMPARE(rows[1],
             (QList<Value>{Value::text(QStringLiteral("O'Neil")), Value::real(123456789.25),
                           Value::real(2), Value::text(QString())}));
    QCOMPARE(rows[2], (QList<Value>{Value::text(QStringLiteral("张三")), Value::null(),
                                    Value::real(3), Value::text(QStringLiteral("'"))}));

    // An independent reader sees the same.
    const QString schema = mdbtool(QStringLiteral("mdb-schema"),
                                   {QStringLiteral("--indexes"), QStringLiteral("--not-null"),
                                    mdb_path(w), QStringLiteral("postgres")});
    // This is reached only after every check with the project's own reader has passed.
    if (schema.isEmpty()) QSKIP("mdbtools not installed; checked with our reader only");
    QVERIFY2(schema.contains(QStringLiteral("\"姓名\"\t\t\tVARCHAR (20)")), qPrintable(schema));
    QVERIFY2(schema.contains(QStringLiteral("\"电话\"\t\t\tDOUBLE PRECISION")), qPrintable(schema));
    QVERIFY2(schema.contains(QStringLiteral("UNIQUE INDEX")), qPrintable(schema));
    const QString csv =
        mdbtool(QStringLiteral("mdb-export"), {mdb_path(w), QStringLiteral("客户")});
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The output holds a header line and one line per stored row.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[1].startsWith(QStringLiteral("\"O'Neil\",13912345678")), qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QStringLiteral("123456789.25")), qPrintable(lines[2]));
    // The empty numeric cell is exported as nothing between the commas.
    QVERIFY2(lines[3].startsWith(QStringLiteral("\"张三\",,3")), qPrintable(lines[3]));
}

// A cell its column cannot hold costs that cell alone; a column that could not be created
// costs its cells; only the key refuses whole rows. All of it is counted at the end.
void TestExportToAccess::bad_cells_cost_only_themselves() {
    ExportWorkspace w;
    // Column 4's title holds ']' and column 5 repeats 数量, so neither column can be built; the key
    // is 代码.
    w.load({QStringLiteral("代码"), QStringLiteral("数量"), QStringLiteral("备注"),
            QStringLiteral("坏]名"), QStringLiteral("数量")},
           {{QStringLiteral("A1"), QStringLiteral("5"), QStringLiteral("好"), QStringLiteral("x"),
             QStringLiteral("1")},
            {QStringLiteral("A2"), QStringLiteral("五"), QStringLiteral("太长的备注"),
             QStringLiteral("y")},                            // two cells lost
            {QStringLiteral("toolong"), QStringLiteral("1")}, // key longer than Text(5)
            {QStringLiteral("a1"), QStringLiteral("2")},      // same key as A1 for Access
            {QString(), QStringLiteral("3")},                 // empty key
            {QStringLiteral("A3"), QStringLiteral("1e-400")}, // would read as 0
            {QStringLiteral("A2"), QStringLiteral("7")}});    // A2 is stored already
    w.state.key_column_on = true;
    w.state.key_column = 1;
    w.answer(QStringLiteral("t"));
    w.answer(QStringLiteral("5"));   // 代码
    w.answer(QStringLiteral("4"));   // 备注
    w.answer(QStringLiteral("10"));  // 坏]名: refused by name
    mark_numeric_when_asked({2, 5}); // the second 数量 is refused by the engine
    run_export_to_access(w.ws);

    // There are two messages for the two columns that were not built, then the summary.
    QCOMPARE(w.prompter.messages.size(), 3);
    const QString done = w.prompter.messages.last();
    QVERIFY2(done.startsWith(kDone), qPrintable(done));
    // Lost cells come to 6: two from 坏]名, since rows 1 and 2 reach it, one from the second 数量,
    // plus 五, the five-character note against a length of 4, and 1e-400. Refused rows come to 4: a
    // key over 5 characters, a1 matching A1 apart from case, an empty key and a second A2. Row
    // numbers count data rows from 1.
    for (const QString& part :
         {QStringLiteral("有6个单元格的值未能存入"),
          QStringLiteral("[坏]名]列没有建成，它的2个单元格"),
          QStringLiteral("[数量]列没有建成，它的1个单元格"),
          QStringLiteral("第2行[数量]：“五”不是数值"),
          QStringLiteral("第2行[备注]：文本有5个字符，超过了该列的4个"),
          QStringLiteral("第6行[数量]：“1e-400”超出了数值列能存的范围"),
          QStringLiteral("有4行未能存入"), QStringLiteral("第3行：关键列[代码]的值无法存入"),
          QStringLiteral("第4行：关键列[代码]的值“a1”重复"),
          QStringLiteral("第5行：关键列[代码]为空"),
          QStringLiteral("第7行：关键列[代码]的值“A2”重复")})
        QVERIFY2(done.contains(part), qPrintable(part + QStringLiteral(" not in:\n") + done));

    auto db = open_db(w);
    QVERIFY(db);
    const auto rows = rows_of(*db, QStringLiteral("t"));
    // Only A1, A2 and A3 are stored. A lost cell is stored as null, while a cell that the row does
    // not reach, such as A3's note, is stored as empty text.
    QCOMPARE(
        rows,
        (QList<QList<Value>>{
            {Value::text(QStringLiteral("A1")), Value::real(5), Value::text(QStringLiteral("好"))},
            {Value::text(QStringLiteral("A2")), Value::null(), Value::null()},
            {Value::text(QStringLiteral("A3")), Value::null(), Value::text(QString())}}));
}

// The length box proposes the column's longest text, so that OK keeps every cell.
void TestExportToAccess::length_proposal_is_the_longest_text() {
    ExportWorkspace w;
    const QString long40 = QString(40, QChar(0x4E2D)); // 40 characters, 80 GB18030 bytes
    w.load({QStringLiteral("short"), QStringLiteral("long"), QStringLiteral("huge")},
           {{QStringLiteral("ab"), long40, QString(300, QLatin1Char('x'))},
            {QString(), QStringLiteral("x"), QStringLiteral("y")}});
    w.answer(QStringLiteral("t"));
    w.accept_proposal();
    w.accept_proposal();
    w.accept_proposal();
    mark_numeric_when_asked({});
    run_export_to_access(w.ws);

    // Each proposal is the column's longest text, but at least 30 and at most 255. "ab" gives 30
    // and the 40-character text gives 40, counted in characters. The 300-character text gives 255
    // and then loses its one cell.
    QCOMPARE(w.prompter.input_initial_texts.mid(1),
             (QStringList{QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("255")}));
    const QString done = w.prompter.messages.last();
    QVERIFY2(done.contains(QStringLiteral("有1个单元格的值未能存入")), qPrintable(done));
    auto db = open_db(w);
    QVERIFY(db);
    // Accepting the proposal keeps the 40-character text whole.
    QCOMPARE(rows_of(*db, QStringLiteral("t")).front().at(1), Value::text(long40));
}

void TestExportToAccess::unusable_database_gives_one_message_and_stops_data() {
    // Each kind sets up a temp.mdb that cannot be used, together with the reason the message must
    // quote.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a database") << "junk" << QStringLiteral("不是 Access 数据库");
    QTest::newRow("a folder") << "folder" << QStringLiteral("是一个文件夹");
    QTest::newRow("cut short") << "cut"
                               << QStringLiteral("数据库文件已损坏，为免损坏扩大，没有做任何修改");
}

// Nothing is written and the one message gives the real reason, in Chinese.
void TestExportToAccess::unusable_database_gives_one_message_and_stops() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    ExportWorkspace w;
    if (kind == QLatin1String("junk")) {
        QFile bad(mdb_path(w));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(8192, 'z')); // kept as it is: an existing file is never replaced
    } else if (kind == QLatin1String("folder")) {
        // A folder named temp.mdb takes the file's place, so afterwards there is no file to
        // compare.
        QVERIFY(QDir(w.dir.path()).mkdir(QStringLiteral("temp.mdb")));
    } else {
        // Two tables; then the file loses its end, and with it the second table's definition.
        for (const char* name : {"t1", "t2"}) {
            // Each run adds one table to the same file.
            w.load({QStringLiteral("A")}, {{QStringLiteral("1")}});
            w.answer(QString::fromLatin1(name));
            mark_numeric_when_asked({1});
            run_export_to_access(w.ws);
        }
        QFile f(mdb_path(w));
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        qsizetype last_tdef = 0;
        // The loop walks the file in 4096-byte pages from the third page on and remembers the last
        // page whose first byte is 0x02; the file is then cut at that page's start.
        for (qsizetype at = 2 * 4096; at < bytes.size(); at += 4096)
            if (bytes[at] == 0x02) last_tdef = at;
        QVERIFY(f.resize(last_tdef));
        // The lists are cleared so that the checks below count only what the run under test shows
        // and asks.
        w.prompter.messages.clear();
        w.prompter.input_prompts.clear();
    }
    // This holds the file's bytes before the run, or an empty array when temp.mdb is not a regular
    // file.
    const QByteArray before = QFileInfo(mdb_path(w)).isFile() ? [&] {
        QFile f(mdb_path(w));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }() : QByteArray();
    w.load({QStringLiteral("A")}, {{QStringLiteral("x")}});
    w.answer(QStringLiteral("t"));
    run_export_to_access(w.ws);

    // There is one message and nothing else, because the export stops at the database.
    QCOMPARE(w.prompter.messages.size(), 1);
    const QString m = w.prompter.messages.front();
    QVERIFY2(m.contains(QStringLiteral("无法打开或写入数据库")) && m.contains(reason),
             qPrintable(m));
    // The message must hold no pair of lowercase English-looking words.
    QVERIFY2(!m.contains(QRegularExpression(QStringLiteral("[a-z]{4,} [a-z]{3,}"))), qPrintable(m));
    QCOMPARE(w.prompter.input_prompts.size(), 1); // no column was asked for
    // The file's bytes must match the snapshot; the folder case has no file to read.
    if (kind != QLatin1String("folder")) {
        QFile f(mdb_path(w));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
}

void TestExportToAccess::table_name_data() {
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<bool>("typed"); // false = Cancel
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("table");   // the table written, empty = none
    QTest::addColumn<QString>("message"); // the start of the one message, empty = none
    // Cancel with nothing proposed and an empty typed name both end the export with no message and
    // no table. Cancel with a proposal carries on under the proposed name. A refused name gives
    // one message that quotes it, and no table is written.
    QTest::newRow("cancel, nothing proposed") << "" << false << ""
                                              << ""
                                              << "";
    QTest::newRow("cancel keeps the proposal") << "上次" << false << ""
                                               << "上次" << kDone;
    QTest::newRow("typed empty") << "上次" << true << ""
                                 << ""
                                 << "";
    QTest::newRow("bracket") << "" << true << "a] DOUBLE, [b"
                             << ""
                             << "“a] DOUBLE, [b”不能用作";
    QTest::newRow("period") << "" << true << "a.b"
                            << ""
                            << "“a.b”不能用作";
    QTest::newRow("leading space") << "" << true << " t"
                                   << ""
                                   << "“ t”不能用作";
    QTest::newRow("catalog table") << "" << true << "MSysObjects"
                                   << ""
                                   << "“MSysObjects”不能用作";
}

void TestExportToAccess::table_name() {
    QFETCH(QString, proposed);
    QFETCH(bool, typed);
    QFETCH(QString, answer);
    QFETCH(QString, table);
    QFETCH(QString, message);
    ExportWorkspace w;
    w.load({QStringLiteral("A")}, {{QStringLiteral("1")}});
    w.state.table_name = proposed;
    if (typed)
        w.answer(answer);
    else
        w.cancel();
    // This is the length for column A, used only when the export gets that far.
    w.answer(QStringLiteral("30"));
    // The column window is scripted only in the cases that reach it.
    if (!table.isEmpty()) mark_numeric_when_asked({});
    run_export_to_access(w.ws);

    // The name box opens in every case, even when Cancel follows.
    QCOMPARE(w.prompter.input_titles.front(), QStringLiteral("表单名你可得输入啊！"));
    QCOMPARE(w.prompter.messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(w.prompter.messages.front().startsWith(message),
                 qPrintable(w.prompter.messages.front()));
    auto db = open_db(w); // ensured before the name was asked
    QVERIFY(db);
    // An empty list means that no table was written.
    QCOMPARE(db->user_tables(), table.isEmpty() ? QStringList() : QStringList{table});
}

// An empty length, a length that is no number, a name Access refuses: each column gets
// its message and is left out; a cancelled length makes the column numeric.
void TestExportToAccess::column_problems_are_reported_and_skipped() {
    ExportWorkspace w;
    // C] has a bracket in its name, and e differs from E only in case.
    w.load({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C]"), QStringLiteral("D"),
            QStringLiteral("E"), QStringLiteral("e")},
           {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("4.5"),
             QStringLiteral("e"), QStringLiteral("6")}});
    w.answer(QStringLiteral("t"));
    w.answer(QString());               // A: empty length
    w.answer(QStringLiteral("30) X")); // B: not a length
    w.answer(QStringLiteral("30"));    // C]: bad name
    // Cancel on a length box makes that column numeric, so D needs no tick.
    w.cancel();                        // D: cancelled, so numeric
    w.answer(QStringLiteral("8"));     // E
    mark_numeric_when_asked({6});      // e: the engine refuses a second E
    run_export_to_access(w.ws);

    const QStringList& m = w.prompter.messages;
    QCOMPARE(m.size(), 5);
    // The four column messages come first, all with the same title and in column order; the
    // summary comes last.
    QCOMPARE(w.prompter.message_titles.mid(0, 4),
             QStringList(4, QStringLiteral("请仔细检查各字段标题！")));
    // Each message starts with the statement as it was built, answer text included, followed by a
    // marker.
    const QStringList starts = {
        QStringLiteral("ALTER TABLE [t] ADD [A] VARCHAR()--出问题了！"),
        QStringLiteral("ALTER TABLE [t] ADD [B] VARCHAR(30) X)--出问题了！"),
        QStringLiteral("ALTER TABLE [t] ADD [C]] VARCHAR(30)--出问题了！"),
        QStringLiteral("ALTER TABLE [t] ADD [e] DOUBLE--出问题了！"), kDone};
    for (int i = 0; i < starts.size(); ++i)
        QVERIFY2(m[i].startsWith(starts[i]), qPrintable(m[i]));
    // The cells of the four missing columns are counted as lost.
    for (const QString& part :
         {QStringLiteral("有4个单元格的值未能存入"), QStringLiteral("[A]列没有建成，它的1个单元格"),
          QStringLiteral("[C]]列没有建成"), QStringLiteral("[e]列没有建成")})
        QVERIFY2(m[4].contains(part), qPrintable(m[4]));

    auto db = open_db(w);
    QVERIFY(db);
    const auto table = db->table(QStringLiteral("t"));
    QVERIFY(table);
    // Only D and E were built, and only their cells of the one row are stored.
    QCOMPARE(int(table->columns.size()), 2);
    QCOMPARE(table->columns[0].name, QStringLiteral("D"));
    QCOMPARE(table->columns[0].type, int(jet::kDouble));
    QCOMPARE(table->columns[1].name, QStringLiteral("E"));
    QCOMPARE(rows_of(*db, QStringLiteral("t")),
             (QList<QList<Value>>{{Value::real(4.5), Value::text(QStringLiteral("e"))}}));
    QCOMPARE(w.state.key_column, 1); // set when no key column is in force
}

void TestExportToAccess::rebuilding_a_table_keeps_the_others() {
    ExportWorkspace w;
    w.load({QStringLiteral("A")}, {{QStringLiteral("1")}, {QStringLiteral("2")}});
    for (const char* name : {"t1", "t2"}) {
        // Two runs put t1 and t2, each with two rows, into the same file.
        w.answer(QString::fromLatin1(name));
        mark_numeric_when_asked({1});
        run_export_to_access(w.ws);
    }
    // t1 again, now with no data rows and a text column.
    w.load({QStringLiteral("B")}, {});
    w.answer(QStringLiteral("t1"));
    w.answer(QStringLiteral("12"));
    mark_numeric_when_asked({});
    run_export_to_access(w.ws);
    // There is one summary per run, and there were three runs.
    QCOMPARE(w.prompter.messages.size(), 3);
    QVERIFY(w.prompter.messages.last().startsWith(kDone));

    auto db = open_db(w);
    QVERIFY(db);
    // Rebuilding t1 replaces it, so its only column is now B and it has no rows, while t2 keeps
    // its two rows.
    QCOMPARE(db->user_tables(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    const auto t1 = db->table(QStringLiteral("t1"));
    QCOMPARE(t1->columns.front().name, QStringLiteral("B"));
    QCOMPARE(rows_of(*db, QStringLiteral("t1")).size(), 0);
    QCOMPARE(rows_of(*db, QStringLiteral("t2")).size(), 2);
}

void TestExportToAccess::no_data_column_touches_no_file() {
    ExportWorkspace w;
    // The grid has three rows but only its first column, so there is no data column at all.
    w.table.set_row_count(3);
    w.table.set_col_count(1);
    run_export_to_access(w.ws);
    QCOMPARE(w.prompter.messages,
             QStringList{QStringLiteral("内容过少，请重新导入数据或设置筛选条件！")});
    QVERIFY(w.prompter.input_prompts.isEmpty());
    // The check comes before any prompt, so temp.mdb is never created.
    QVERIFY(!QFile::exists(mdb_path(w)));
}

// QTEST_MAIN is needed because the export opens ColumnTypeWindow, which is a widget.
QTEST_MAIN(TestExportToAccess)
#include "test_export_to_access.moc"
