// DbConnection over rows held in memory: the record-set rules and queries with WHERE and
// ORDER BY as users type them.
#include "services/odbc/db_connection.h"
#include "services/odbc/memory_source.h"

#include <QTest>

using namespace vx;

namespace {

// Short builders for the cell values of the tables below.
Value num(double v) {
    return Value::real(v);
}
Value txt(const char* s) {
    return Value::text(QString::fromUtf8(s));
}
// Only year, month and day are given; the 2022 entry in pupils passes hour and minute as well.
Value day(int y, int m, int d) {
    return Value::datetime(DateTime{y, m, d});
}

// 编号 姓名 班级 成绩 入学 备注; 备注 mixes texts, numbers and a logical, as sheets do.
odbc::RowTable pupils() {
    // Six pupils. 成绩 is NULL for 3 and 入学 is NULL for 4, which the NULL and sorting rows depend
    // on.
    odbc::RowTable t;
    t.column_names = {"编号", "姓名", "班级", "成绩", "入学", "备注"};
    // No column here holds numbers written as text, unlike price in prices.
    t.numeric_text.assign(6, false);
    t.rows = {
        {num(1), txt("张三"), num(3), num(90), day(2020, 9, 1), txt("a")},
        {num(2), txt("李四"), num(5), num(85.5), day(2021, 9, 1), num(12)},
        {num(3), txt("张小明"), num(6), Value(), day(2019, 9, 1), Value()},
        {num(4), txt("王五"), num(7), num(60), Value(), Value::boolean(true)},
        {num(5), txt("abc"), num(6), num(75), Value::datetime(DateTime{2022, 3, 1, 8, 30}),
         txt("ABC")},
        {num(6), txt("ABD"), num(2), num(75), day(2020, 1, 1), txt("7")},
    };
    return t;
}

// Currency and Decimal fields arrive as exact decimal texts.
odbc::RowTable prices() {
    // numeric_text marks price: its texts compare and sort as numbers. As texts, "100.2500" would
    // come before "12.0000", and "9.5000" would be greater than "10".
    odbc::RowTable t;
    t.column_names = {"id", "price"};
    t.numeric_text = {false, true};
    t.rows = {{Value::int32(1), txt("9.5000")},
              {Value::int32(2), txt("100.2500")},
              {Value::int32(3), txt("12.0000")}};
    return t;
}

// Two tables: Sheet1$ with the pupils, and 价格 with the prices.
std::unique_ptr<odbc::MemorySource> source() {
    auto s = std::make_unique<odbc::MemorySource>();
    s->add(QStringLiteral("Sheet1$"), pupils());
    s->add(QStringLiteral("价格"), prices());
    return s;
}

// The first column of every record, in order, as the loaders walk a record set.
QStringList first_column(DbConnection& db, int h) {
    QStringList ids;
    for (db.first(h); !db.at_end(h); db.next(h))
        ids << value_to_text(db.read(h, 1));
    return ids;
}

} // namespace

class TestDbConnection : public QObject {
    Q_OBJECT
private slots:
    // Each row's conditions are appended to a select over Sheet1$; ids lists the 编号 of the
    // returned rows in order.
    void queries_filter_and_sort_data() {
        QTest::addColumn<QString>("conditions");
        QTest::addColumn<QString>("ids");
        QTest::newRow("none") << "  "
                              << "1 2 3 4 5 6";
        QTest::newRow("number") << " where 班级>5 "
                                << "3 4 5";
        QTest::newRow("like percent") << " where 姓名 like '张%' "
                                      << "1 3";
        QTest::newRow("like and number") << " where 姓名 like '张%' and 班级 > 5 "
                                         << "3";
        // DESC gives 90, 85.5, 75, 75, 60, then the NULL last. The tie at 75 falls back to 编号 ASC,
        // giving 5 before 6.
        QTest::newRow("sort with nulls") << "  ORDER BY 成绩 DESC,编号 ASC"
                                         << "1 2 5 6 4 3";
        QTest::newRow("is null") << " where 成绩 is null "
                                 << "3";
        QTest::newRow("date literal") << " where 入学 >= #2020-09-01# ORDER BY 入学 ASC"
                                      << "1 2 5";
        // #3/1/2022# is read month first as 1 March 2022 at midnight, so pupil 5, who started that
        // day at 08:30, is later.
        QTest::newRow("date with time") << " where 入学 > #3/1/2022# "
                                        << "5";
        QTest::newRow("text ignores case") << " where 姓名 = 'ABC' "
                                           << "5";
        // abc comes before ABD ignoring case, and both come before the Chinese names, which follow
        // code point order.
        QTest::newRow("text sort ignores case") << "  ORDER BY 姓名 ASC"
                                                << "5 6 1 3 2 4";
        QTest::newRow("mixed column text") << " where 备注 = 'abc' "
                                           << "5";
        // Matches the number 12 in pupil 2's 备注 and not the text "7" of pupil 6.
        QTest::newRow("mixed column number") << " where 备注 = 12 "
                                             << "2";
        QTest::newRow("mixed column logical") << " where 备注 = True "
                                              << "4";
        QTest::newRow("joined texts") << " where 姓名 & 班级 = '张三3' "
                                      << "1";
        // NULL joins as an empty text: 张小明 & NULL & '!' gives 张小明!.
        QTest::newRow("joined with null") << " where 姓名 & 成绩 & '!' = '张小明!' "
                                          << "3";
        // + binds tighter than &: 班级 + 1 is 4, and 张三 & 4 gives 张三4.
        QTest::newRow("joined below arithmetic") << " where 姓名 & 班级 + 1 = '张三4' "
                                                 << "1";
        QTest::newRow("bracketed names") << " where [班级] in (6, 7) ORDER BY [编号] DESC"
                                         << "5 4 3";
        QTest::newRow("qualified by sheet") << " where [Sheet1$].[班级] = 2 "
                                            << "6";
        QTest::newRow("double-quoted text") << " where 姓名 = \"李四\" "
                                            << "2";
        QTest::newRow("nothing matches") << " where 班级 > 100 "
                                         << "";
        // and binds tighter than or. Left and Len pick 张小明 (3); Mid from the second character,
        // upper-cased, turns ABD (6) into BD.
        QTest::newRow("jet text functions")
            << " where Left(姓名, 1) = '张' and Len(姓名) = 3 or UCase(Mid(姓名, 2)) = 'BD' "
            << "3 6";
        // Only pupil 1 started in September 2020 (pupil 6 started in January), and no 入学 lies
        // after the current time.
        QTest::newRow("jet date functions")
            << " where Year(入学) = 2020 and Month(入学) = 9 or 入学 > Now() "
            << "1";
        // Nz turns pupil 3's NULL 成绩 into 0; Val reads the text "7" of pupil 6 as 7.
        QTest::newRow("nz and val") << " where Nz(成绩, 0) = 0 or Val(备注) = 7 "
                                    << "3 6";
    }
    void queries_filter_and_sort() {
        QFETCH(QString, conditions);
        QFETCH(QString, ids);
        DbConnection db;
        QVERIFY(db.open_source(source()));
        // A handle of 0 means the query was refused, and last_error then holds the reason.
        const int h = db.query(QStringLiteral("select *  from [Sheet1$]") + conditions);
        QVERIFY2(h != 0, qPrintable(db.last_error()));
        QCOMPARE(first_column(db, h).join(u' '), ids);
    }

    void cells_keep_their_types() {
        DbConnection db;
        db.open_source(source());
        const int h = db.query(QStringLiteral("select *  from [Sheet1$]  ORDER BY 编号"));
        QVERIFY(h);
        QCOMPARE(db.read(h, 5), day(2020, 9, 1));
        QCOMPARE(db.read(h, 6), txt("a"));
        db.next(h);
        QCOMPARE(db.read(h, 4), num(85.5));
        QCOMPARE(db.read(h, 6), num(12)); // a number in a column of mostly texts
        db.next(h);
        // Pupil 3's NULL 成绩 reads as an empty text, not as a NULL value.
        QCOMPARE(db.read(h, 4), Value::text(QString())); // NULL reads as empty text
        db.next(h);
        QCOMPARE(db.read(h, 6), Value::boolean(true));
        // value_to_text renders the logical true as 真.
        QCOMPARE(value_to_text(db.read(h, 6)), QStringLiteral("真"));
    }

    void exact_decimals_filter_as_numbers() {
        DbConnection db;
        db.open_source(source());
        const int h =
            db.query(QStringLiteral("select *  from [价格]  where price > 10 ORDER BY price"));
        QVERIFY(h);
        // 9.5 falls below 10; 12 sorts before 100.25 as numbers, giving 3 then 2.
        QCOMPARE(first_column(db, h), QStringList({"3", "2"}));
        db.first(h);
        // Filtering numerically still hands back the stored exact text.
        QCOMPARE(db.read(h, 2), txt("12.0000")); // still the exact text
    }

    void column_lists_and_top() {
        DbConnection db;
        db.open_source(source());
        int h =
            db.query(QStringLiteral("SELECT 姓名, 成绩 * 2 AS 双倍 FROM [Sheet1$] WHERE 编号 = 2"));
        QVERIFY2(h, qPrintable(db.last_error()));
        QCOMPARE(db.column_names(h), QStringList({"姓名", "双倍"}));
        QCOMPARE(db.read(h, 1), txt("李四"));
        // 85.5 × 2 = 171 under the alias 双倍.
        QCOMPARE(db.read(h, 2).to_double(), 171.0);
        h = db.query(QStringLiteral("select top 2 * from [Sheet1$] order by 编号 desc"));
        QCOMPARE(first_column(db, h), QStringList({"6", "5"}));
        h = db.query(QStringLiteral("select distinct 班级 from [Sheet1$] where 班级 = 6"));
        // Pupils 3 and 5 both have 班级 6, so DISTINCT leaves a single row.
        QCOMPARE(first_column(db, h), QStringList({"6"}));
    }

    void text_that_cannot_run_gives_zero_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("unknown sheet") << "select *  from [Sheet2$]  ";
        QTest::newRow("where without condition") << "select *  from [Sheet1$]  where ";
        QTest::newRow("unknown column") << "select *  from [Sheet1$]  where 没有 > 1 ";
        QTest::newRow("open quote") << "select *  from [Sheet1$]  where 姓名 = '张三 ";
        QTest::newRow("connector missing")
            << "select *  from [Sheet1$]  where 班级>5姓名 like '张%' ";
        QTest::newRow("order by nothing") << "select *  from [Sheet1$]   ORDER BY  ";
        QTest::newRow("second statement") << "select *  from [Sheet1$] where 1=1; select 1";
        QTest::newRow("attach") << "select *  from [Sheet1$] where 1=1; attach ':memory:' as x";
        QTest::newRow("extension") << "select *  from [Sheet1$] where load_extension('/tmp/x.so')";
        QTest::newRow("pragma")
            << "select *  from [Sheet1$] where 1 in (select * from pragma_database_list)";
        QTest::newRow("not a select") << "delete from [Sheet1$]";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
    }
    void text_that_cannot_run_gives_zero() {
        QFETCH(QString, sql);
        DbConnection db;
        db.open_source(source());
        QCOMPARE(db.query(sql), 0);
        // A refused query leaves the connection open.
        QVERIFY(db.is_open());
    }

    void runaway_query_is_stopped() {
        DbConnection db;
        db.open_source(source());
        // The recursive CTE has no end condition, so it would count forever; query must return 0
        // instead of hanging.
        const int h = db.query(QStringLiteral(
            "select * from [Sheet1$] where 0 < (with recursive n(i) as (select 1 union all "
            "select i + 1 from n) select count(*) from n)"));
        QCOMPARE(h, 0);
    }

    void record_set_rules() {
        DbConnection db;
        // With no source open, query gives 0 and every handle reads as at its end.
        QCOMPARE(db.query(QStringLiteral("select * from [Sheet1$]")), 0); // nothing open
        QVERIFY(db.at_end(1));
        db.open_source(source());
        const int h = db.query(QStringLiteral("select *  from [Sheet1$]  where 编号 <= 2"));
        QVERIFY(h > 0);
        QVERIFY(db.at_end(h + 1));
        QVERIFY(db.at_end(0));
        // A handle that was never issued, column 0 and column 7 (one past the six columns) all
        // read as an empty text.
        QCOMPARE(db.read(h + 1, 1), Value::text(QString()));
        QCOMPARE(db.read(h, 0), Value::text(QString()));
        QCOMPARE(db.read(h, 7), Value::text(QString()));
        // Counted in one walk, then rewound, as the loaders do.
        QCOMPARE(first_column(db, h).size(), 2);
        QVERIFY(db.at_end(h));
        db.next(h); // past the end stays at the end
        QCOMPARE(db.read(h, 1), Value::text(QString()));
        db.first(h);
        QCOMPARE(db.read(h, 2), txt("张三"));
        // Two record sets walk independently.
        const int h2 = db.query(QStringLiteral("select *  from [Sheet1$]  where 编号 = 6"));
        QVERIFY(h2 != h);
        QCOMPARE(db.read(h2, 2), txt("ABD"));
        QCOMPARE(db.read(h, 2), txt("张三"));
        // Closing one record set leaves the others where they are; close() then ends every record
        // set, and it still returns true when repeated.
        db.close_recordset(h);
        QVERIFY(db.at_end(h));
        QVERIFY(!db.at_end(h2));
        QVERIFY(db.close());
        QVERIFY(!db.is_open());
        QVERIFY(db.at_end(h2));
        QVERIFY(db.close()); // closing twice is harmless
    }

    void failed_open_keeps_what_was_open_data() {
        QTest::addColumn<QString>("connect");
        QTest::newRow("missing file")
            << "ODBC;DBQ=/nonexistent/a.xls;Driver={Microsoft Excel Driver (*.xls)}; ";
        QTest::newRow("unknown driver")
            << "ODBC;DBQ=" VX_SOURCE_DIR "/CMakeLists.txt;Driver={SQL Server}; ";
        QTest::newRow("no driver") << "ODBC;DSN=成绩;";
        QTest::newRow("not a workbook")
            << "ODBC;DBQ=" VX_SOURCE_DIR
               "/CMakeLists.txt;Driver={Microsoft Excel Driver (*.xls)}; ";
        QTest::newRow("not an access file")
            << "ODBC;DBQ=" VX_SOURCE_DIR
               "/CMakeLists.txt;Driver={Microsoft Access Driver (*.mdb)};";
        QTest::newRow("empty") << "";
    }
    // Each connect string fails to open. The source opened before stays open, and handle h still
    // reads its first row.
    void failed_open_keeps_what_was_open() {
        QFETCH(QString, connect);
        DbConnection db;
        db.open_source(source());
        const int h = db.query(QStringLiteral("select * from [Sheet1$]"));
        QVERIFY(!db.open(connect));
        QVERIFY(!db.last_error().isEmpty());
        QVERIFY(db.is_open());
        QCOMPARE(db.read(h, 2), txt("张三"));
    }

    void execute_refused_by_read_only_source() {
        DbConnection db;
        // execute is refused both with nothing open and on the in-memory source.
        QVERIFY(!db.execute(QStringLiteral("DROP TABLE [t]")));
        db.open_source(source());
        QVERIFY(!db.execute(QStringLiteral("DROP TABLE [Sheet1$]")));
        QVERIFY(db.close());
    }
};

QTEST_GUILESS_MAIN(TestDbConnection)
#include "test_db_connection.moc"
