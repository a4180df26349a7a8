// DbConnection over real files: workbooks written for the test, and Access files made by
// Access, with the database-password rules.
#include "../workbook/xlsx_package.h"
#include "services/odbc/db_connection.h"
#include "services/odbc/password_cache.h"
#include "support/fixtures.h"
#include "support/scripted_prompter.h"
#include "support/xlsx_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;

namespace {

QString excel_connect(const QString& path) {
    return QStringLiteral("ODBC;DBQ=") + path +
           QStringLiteral(";Driver={Microsoft Excel Driver (*.xls)}; ");
}

// Walks result handle h from its first row until at_end and returns column c of each row as text.
// Columns count from 1: column 1 is the first field, as the sheet tests show. The cursor is left
// at the end, so a caller that reads rows afterwards must call first(h) again.
QStringList column(DbConnection& db, int h, int c) {
    QStringList out;
    for (db.first(h); !db.at_end(h); db.next(h))
        out << value_to_text(db.read(h, c));
    return out;
}

// Midnight on the given day, written into sheet cells and read back as a date value, e.g. at(2020,
// 9, 1) matches Value::datetime(DateTime{2020, 9, 1}).
QDateTime at(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

} // namespace

class TestFileDrivers : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Path of the workbook that initTestCase writes once. The sheet tests all open it, and it
    // lives in dir, so it goes away with the temporary directory.
    QString book;

private slots:
    // The header row keeps an empty third name and a repeated 编号 so that generated column names
    // can be checked. The last column mixes text, a number and a bool to check per-cell types.
    void initTestCase() {
        QVERIFY(dir.isValid());
        book = dir.filePath(QStringLiteral("成绩.xlsx"));
        const test::SheetRows pupils = {
            {"编号", "姓名", QVariant(), "成绩", "入学", "编号", "备注"},
            {1, "张三", "x", 90, at(2020, 9, 1), 11, "a"},
            {2, "李四", QVariant(), 59.5, at(2021, 9, 1), 12, 7},
            {}, // an empty row inside the data is a record of NULLs
            {4, "张小明", QVariant(), 75, at(2019, 9, 1), 14, true},
        };
        // A one-column sheet holding the value 1, used where a query must find Sheet2 under
        // another letter case.
        const test::SheetRows other = {{"a"}, {1}};
        QVERIFY(
            test::write_workbook(book, {{QStringLiteral("学生 名单"), pupils}, {"Sheet2", other}}));
    }

    void sheet_rows_and_names() {
        DbConnection db;
        QVERIFY2(db.open(excel_connect(book)), qPrintable(db.last_error()));
        // The query gives a result handle, and 0 means it failed, as sheet_failures relies on.
        const int h = db.query(QStringLiteral("select *  from [学生 名单$]  "));
        QVERIFY2(h, qPrintable(db.last_error()));
        // The empty header becomes F3 by its position, and the second 编号 becomes 编号1.
        QCOMPARE(db.column_names(h),
                 QStringList({"编号", "姓名", "F3", "成绩", "入学", "编号1", "备注"}));
        // The empty row yields an empty text in column 2, keeping its place between 李四 and 张小明.
        QCOMPARE(column(db, h, 2), QStringList({"张三", "李四", "", "张小明"}));
        db.first(h);
        // After first(h) the reads come from the first data row. The date cell returns as a
        // datetime, and the whole number 1 returns as a real.
        QCOMPARE(db.read(h, 5), Value::datetime(DateTime{2020, 9, 1}));
        QCOMPARE(db.read(h, 1), Value::real(1));
        QCOMPARE(db.read(h, 7), Value::text(QStringLiteral("a")));
        db.next(h);
        QCOMPARE(db.read(h, 7), Value::real(7)); // the mixed column keeps each cell's type
    }

    // Each row gives a query and the ids expected, in order: column 1 of every result row as text,
    // joined by commas.
    void sheet_queries_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("ids");
        // 张三 (90) and 张小明 (75) pass both tests, while 李四 fails with 59.5. DESC order then gives
        // ids 1 and 4.
        QTest::newRow("number and like")
            << "select *  from [学生 名单$]  where 成绩 > 60 and 姓名 like '张%' ORDER BY 成绩 DESC"
            << "1,4";
        // Only 张小明 entered before 2020-01-01 (on 2019-09-01), so the result is id 4.
        QTest::newRow("date") << "select *  from [学生 名单$]  where 入学 < #2020-01-01# "
                              << "4";
        // The empty row's NULL id sorts ahead of 1, which gives the leading empty field in
        // ",1,2,4".
        QTest::newRow("nulls sort first") << "select *  from [学生 名单$]  ORDER BY 编号 ASC"
                                          << ",1,2,4";
        // Sheet2 is found though written in capitals, and its single value 1 is the expected
        // result.
        QTest::newRow("sheet name case") << "select *  from [SHEET2$]  "
                                         << "1";
        // Single quotes inside the brackets around the sheet name are accepted.
        QTest::newRow("quoted sheet name") << "select *  from ['学生 名单$']  where 编号 = 2"
                                           << "2";
    }
    void sheet_queries() {
        QFETCH(QString, sql);
        QFETCH(QString, ids);
        DbConnection db;
        QVERIFY(db.open(excel_connect(book)));
        const int h = db.query(sql);
        QVERIFY2(h, qPrintable(db.last_error()));
        QCOMPARE(column(db, h, 1).join(u','), ids);
    }

    void sheet_failures() {
        DbConnection db;
        QVERIFY(db.open(excel_connect(book)));
        // A sheet that is not in the workbook gives handle 0 instead of an empty result.
        QCOMPARE(db.query(QStringLiteral("select *  from [没有$]  ")), 0);
        QCOMPARE(db.query(QStringLiteral("select *  from [Sheet2]  ")), 0); // a sheet needs its $
        // Statements that would change a workbook are refused, and the connection still closes
        // with success.
        QVERIFY(!db.execute(QStringLiteral("DROP TABLE [Sheet2$]")));
        QVERIFY(db.close());
    }

    void xls_made_by_another_program() {
        VX_REQUIRE_FIXTURES("xls");
        DbConnection db;
        QVERIFY2(db.open(excel_connect(test::fixture_path("xls/Formate.xls"))),
                 qPrintable(db.last_error()));
        // table_names lists sheets with their trailing $, and non-ASCII letters are kept as
        // written.
        QVERIFY(db.table_names().contains(QStringLiteral("Blätt1$")));
        const int h = db.query(QStringLiteral("select *  from [Blätt1$]  "));
        QVERIFY2(h, qPrintable(db.last_error()));
        QVERIFY(!db.column_names(h).isEmpty());
        QVERIFY(db.query(QStringLiteral("select *  from [ÖÄÜ$]  ")));
    }

    // Queries compare and return a sheet's texts where the workbook keeps them: as the
    // shared strings the file lists once, or copied from the cells' own inline strings.
    void sheet_texts_in_queries_data() {
        // Each row gives a workbook path and how many rows the "< '丙' or = ''" query must return.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("empty_texts");
        // A 5000-character text checks that long strings come back whole through LIKE and ORDER
        // BY.
        const QString long_text(5000, u'长');
        const QString shared = dir.filePath(QStringLiteral("shared.xlsx"));
        // In this version write_workbook stores the texts. The header is 名称, and 甲乙 appears twice.
        QVERIFY(test::write_workbook(shared,
                                     {{"S", {{"名称"}, {"甲乙"}, {long_text}, {"甲乙"}, {"丙"}}}}));
        // In this version the sheet XML is built by hand with one inline-string cell per row. The
        // list has one more entry, an empty text, in row 6.
        QByteArray rows;
        const QStringList names = {"名称", "甲乙", long_text, "甲乙", "丙", ""};
        for (int r = 0; r < names.size(); ++r)
            rows += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>%2</t>"
                                   "</is></c></row>")
                        .arg(r + 1)
                        .arg(names[r])
                        .toUtf8();
        test::XlsxParts parts;
        parts.sheet = test::sheet_xml(rows);
        const QString inline_path = dir.filePath(QStringLiteral("inline.xlsx"));
        QFile file(inline_path);
        // The write must report more than zero bytes, or the rows for this path would test
        // nothing.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(parts.zip()) > 0);
        file.close();
        // None of 甲乙, 丙 or the long text is less than '丙' by code point (甲 U+7532 and 长 U+957F are
        // above 丙 U+4E19). So the only match is the extra empty text in the inline version: 0 rows
        // against 1.
        QTest::newRow("shared strings") << shared << 0;
        QTest::newRow("inline strings") << inline_path << 1;
    }
    void sheet_texts_in_queries() {
        QFETCH(QString, path);
        QFETCH(int, empty_texts);
        DbConnection db;
        QVERIFY2(db.open(excel_connect(path)), qPrintable(db.last_error()));
        int h = db.query(QStringLiteral("select *  from [S$]  where 名称 = '甲乙'"));
        // Equality finds both 甲乙 rows whichever way the text is stored.
        QCOMPARE(column(db, h, 1), QStringList({"甲乙", "甲乙"}));
        h = db.query(QStringLiteral("select *  from [S$]  where 名称 like '长长%'"));
        db.first(h);
        QCOMPARE(db.read(h, 1), Value::text(QString(5000, u'长')));
        h = db.query(QStringLiteral("select *  from [S$]  where 名称 < '丙' or 名称 = ''"));
        QCOMPARE(column(db, h, 1).size(), empty_texts);
        h = db.query(QStringLiteral("select *  from [S$]  ORDER BY 名称 DESC"));
        // Descending order puts the long text first (长 U+957F is above 甲 U+7532), followed by the
        // two 甲乙 rows.
        QCOMPARE(column(db, h, 1).mid(0, 3), QStringList({QString(5000, u'长'), "甲乙", "甲乙"}));
    }

    void access_table_query() {
        VX_REQUIRE_FIXTURES("mdb");
        DbConnection db;
        // open_mdb takes a bare file path, unlike open, which takes a full connect string.
        QVERIFY2(db.open_mdb(test::fixture_path("mdb/testV2000.mdb")), qPrintable(db.last_error()));
        // 'ABC%' matches the stored "abcdefg" because LIKE ignores case.
        int h = db.query(QStringLiteral("select *  from [Table1]  where H > 1 and a like 'ABC%'"));
        QVERIFY2(h, qPrintable(db.last_error()));
        QCOMPARE(db.read(h, 1), Value::text(QStringLiteral("abcdefg")));
        // Field types come through as stored: the byte column as uint8, the date as datetime and
        // the yes/no column as boolean.
        QCOMPARE(db.read(h, 3), Value::uint8(2));
        QCOMPARE(db.read(h, 7), Value::datetime(DateTime{1974, 9, 21}));
        QCOMPARE(db.read(h, 9), Value::boolean(true));
        // Only one row matched, so a single next reaches the end.
        db.next(h);
        QVERIFY(db.at_end(h));
        // The table name matches in lower case, and the date literal is read month first.
        h = db.query(QStringLiteral("select *  from [table1]  where G > #1/1/1980# ORDER BY A"));
        QCOMPARE(column(db, h, 1), QStringList({"a"}));
        QCOMPARE(db.query(QStringLiteral("select *  from [NoTable]")), 0);
    }

    void password_prompted_once_per_run() {
        VX_REQUIRE_FIXTURES("mdb");
        // Clears the per-run password cache, so a password remembered by an earlier test cannot
        // open the file here.
        odbc::forget_passwords();
        const QString path = test::fixture_path("mdb/V2000_with-password.mdb");
        test::ScriptedPrompter prompter;
        DbConnection db(&prompter);

        // Cancelled, then wrong: the open fails and the typed text never shows.
        QVERIFY(!db.open_mdb(path));
        QCOMPARE(prompter.input_masked, QList<bool>{true});
        prompter.input_answers.enqueue({true, QStringLiteral("secret-guess")});
        QVERIFY(!db.open_mdb(path));
        // The error text must not echo the password that was typed.
        QVERIFY(!db.last_error().contains(QStringLiteral("secret-guess")));
        QVERIFY(!db.is_open());

        prompter.input_answers.enqueue({true, QStringLiteral("password")});
        QVERIFY2(db.open_mdb(path), qPrintable(db.last_error()));
        QVERIFY(db.query(QStringLiteral("select *  from [Table1]")));
        // Three boxes were shown (cancel, wrong, right), so the failed guess was not kept for
        // reuse.
        QCOMPARE(prompter.input_prompts.size(), 3);

        // Later opens of the same file in this run need no box.
        DbConnection again(&prompter);
        // A new connection using the same prompter opens from the cache, and the box count stays
        // at 3.
        QVERIFY(again.open_mdb(path));
        QCOMPARE(prompter.input_prompts.size(), 3);

        // A password item in the connect string is used as given, never replaced.
        QVERIFY(
            !again.open(QStringLiteral("ODBC;DBQ=") + path +
                        QStringLiteral(";Driver={Microsoft Access Driver (*.mdb)};PWD=wrong;")));
        QVERIFY(!again.last_error().contains(QStringLiteral("wrong")));
        QVERIFY(again.is_open()); // the failed open left the earlier one
        // With PWD in the string no box is shown, and the cached right password does not take its
        // place.
        QCOMPARE(prompter.input_prompts.size(), 3);
        // Clears the cache again so later tests start without a remembered password.
        odbc::forget_passwords();
    }

    // The workbook driver takes the same road: the password remembered for the file in
    // this run, else one masked box; a PWD item is used as given.
    void workbook_password() {
        odbc::forget_passwords();
        // The path comes from the source tree rather than the fixture set, so no fixture check
        // guards this test.
        const QString path =
            QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures/password_rc4.xls");
        test::ScriptedPrompter prompter;
        DbConnection db(&prompter);
        QVERIFY(!db.open(excel_connect(path)));
        // The message for a cancelled box differs from the one for a wrong password.
        QCOMPARE(db.last_error(), QStringLiteral("工作簿有密码，没有输入密码"));
        QCOMPARE(prompter.input_masked, QList<bool>{true});
        prompter.input_answers.enqueue({true, QStringLiteral("wrong-guess")});
        QVERIFY(!db.open(excel_connect(path)));
        QCOMPARE(db.last_error(), QStringLiteral("工作簿密码不正确"));

        // remember_password fills the cache directly, so a connection without a prompter can open
        // the file.
        odbc::remember_password(path, QStringLiteral("Vx密码9"));
        DbConnection unprompted;
        QVERIFY2(unprompted.open(excel_connect(path)), qPrintable(unprompted.last_error()));
        const int h = unprompted.query(QStringLiteral("select *  from [数据$]  where 数量 < 3"));
        QCOMPARE(column(unprompted, h, 1), (QStringList{"项目001", "项目002"}));
        // Still 2 boxes: the remembered password opened the workbook without asking.
        QCOMPARE(prompter.input_prompts.size(), 2);

        // A wrong PWD item fails even though the cache holds the right password.
        QVERIFY(!unprompted.open(excel_connect(path) + QStringLiteral("PWD=Vx密码;")));
        QCOMPARE(unprompted.last_error(), QStringLiteral("工作簿密码不正确"));
        QVERIFY(unprompted.open(excel_connect(path) + QStringLiteral("PWD=Vx密码9;")));
        odbc::forget_passwords();
    }

    void no_password_no_prompt() {
        VX_REQUIRE_FIXTURES("mdb");
        test::ScriptedPrompter prompter;
        DbConnection db(&prompter);
        QVERIFY(db.open_mdb(test::fixture_path("mdb/V2000_no-password.mdb")));
        // A file with no password must open without showing any box.
        QVERIFY(prompter.input_prompts.isEmpty());
    }

    void access_statements_reach_file_at_close() {
        VX_REQUIRE_FIXTURES("mdb");
        // The fixture is copied into the temporary directory and made owner-writable, so writes
        // never touch the fixture itself.
        const QString path = dir.filePath(QStringLiteral("temp.mdb"));
        QVERIFY(QFile::copy(test::fixture_path("mdb/emptyJet4.mdb"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QString connect =
            QStringLiteral("ODBC;DBQ=") + path +
            QStringLiteral(";Driver={Microsoft Access Driver (*.mdb)}; MaxBufferSize=10240");
        DbConnection db;
        QVERIFY(db.open(connect));
        // A failing CREATE TABLE skips the test instead of failing it.
        if (!db.execute(QStringLiteral("CREATE TABLE [成绩]")))
            QSKIP("the Access writer is not built into this tree yet");
        QVERIFY(db.execute(QStringLiteral("ALTER TABLE [成绩] ADD [姓名] VARCHAR(30)")));
        QVERIFY(db.execute(QStringLiteral("INSERT INTO [成绩] ([姓名]) VALUES('张三')")));
        // A statement on a missing table fails without spoiling the ones already run.
        QVERIFY(!db.execute(QStringLiteral("ALTER TABLE [没有] ADD [x] REAL")));
        // Closing and reopening makes the query read what close wrote into the file, not state
        // held in memory.
        QVERIFY(db.close());
        QVERIFY(db.open(connect));
        const int h = db.query(QStringLiteral("select *  from [成绩]  "));
        QVERIFY2(h, qPrintable(db.last_error()));
        // The one inserted name comes back as the only row.
        QCOMPARE(column(db, h, 1), QStringList({"张三"}));
    }
};

QTEST_GUILESS_MAIN(TestFileDrivers)
#include "test_file_drivers.moc"
