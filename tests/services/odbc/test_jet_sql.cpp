// The Jet dialect pieces: connect strings, SELECT splitting, literals, LIKE and header names.
#include "services/odbc/connect_string.h"
#include "services/odbc/db_connection.h"
#include "services/odbc/jet_sql.h"
#include "services/odbc/row_table.h"

#include <QTest>

using namespace vx;
using namespace vx::odbc;

class TestJetSql : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a connect string, a key and the value the parser must return for it.
    void connect_string_items_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString excel =
            QStringLiteral("ODBC;DBQ=C:\\数据\\成绩.xls;Driver={Microsoft Excel Driver (*.xls)}; ");
        QTest::newRow("excel path") << excel << "DBQ" << QStringLiteral("C:\\数据\\成绩.xls");
        // Lookup ignores the key's case, so "driver" finds Driver, and the braces are removed from
        // the value.
        QTest::newRow("braced driver") << excel << "driver"
                                       << "Microsoft Excel Driver (*.xls)";
        // A missing key gives an empty value, the same as the empty PWD= item in the last row.
        QTest::newRow("no such item") << excel << "PWD"
                                      << "";
        // The blank after the semicolon is not part of the key MaxBufferSize.
        QTest::newRow("blanks around items")
            << "ODBC;DBQ=/tmp/a.mdb;Driver={Microsoft Access Driver (*.mdb)}; MaxBufferSize=10240"
            << "MaxBufferSize"
            << "10240";
        // Braces let a value contain ';' without ending the item.
        QTest::newRow("semicolon in braces") << "DBQ={/tmp/a;b.mdb};PWD=x"
                                             << "DBQ"
                                             << "/tmp/a;b.mdb";
        // Inside braces a doubled '}}' stands for one '}'. So {a}}b} reads as a}b.
        QTest::newRow("closing brace doubled") << "PWD={a}}b};DBQ=x"
                                               << "PWD"
                                               << "a}b";
        // Without braces the DBQ value still keeps ";b.xls" as part of the path.
        QTest::newRow("unquoted path with semicolon")
            << "ODBC;DBQ=/tmp/a;b.xls;Driver={Microsoft Excel Driver (*.xls)}; "
            << "DBQ"
            << "/tmp/a;b.xls";
        QTest::newRow("empty password item") << "DBQ=x;PWD=;"
                                             << "PWD"
                                             << "";
    }
    void connect_string_items() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(ConnectString::parse(text).value(key), value);
    }

    // Driver names map to a kind whatever their case or list of extensions. Names of other drivers
    // and the empty name give Unknown.
    void driver_routing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::newRow("excel") << "Microsoft Excel Driver (*.xls)" << int(DriverKind::Workbook);
        QTest::newRow("excel later") << "Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)"
                                     << int(DriverKind::Workbook);
        QTest::newRow("access") << "microsoft access driver (*.mdb)" << int(DriverKind::Access);
        QTest::newRow("access later")
            << "Microsoft Access Driver (*.mdb, *.accdb)" << int(DriverKind::Access);
        QTest::newRow("text driver")
            << "Microsoft Text Driver (*.txt; *.csv)" << int(DriverKind::Unknown);
        QTest::newRow("empty") << "" << int(DriverKind::Unknown);
    }
    void driver_routing() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        // The kind is compared as an int because the data column holds ints.
        QCOMPARE(int(driver_kind(name)), kind);
    }

    void mdb_connect_string_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // DefaultDir is added only when the path has a backslash, with everything before the last
        // one: C:\data\a.mdb gives C:\data.
        QTest::newRow("windows path")
            << "C:\\data\\a.mdb"
            << "ODBC;DBQ=C:\\data\\a.mdb;DefaultDir=C:\\data;Driver={Microsoft Access Driver "
               "(*.mdb)};FIL=MS Access;";
        QTest::newRow("no backslash")
            << "/home/u/a.mdb"
            << "ODBC;DBQ=/home/u/a.mdb;Driver={Microsoft Access Driver (*.mdb)};FIL=MS Access;";
    }
    void mdb_connect_string() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(DbConnection::mdb_connect_string(path), expected);
    }

    // Each row gives a statement, the table name expected and the text after it. The rest is
    // compared trimmed.
    void select_splitting_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("rest");
        QTest::newRow("loader form") << "select *  from [Sheet1$]  "
                                     << "Sheet1$"
                                     << "  ";
        QTest::newRow("with conditions")
            << "select *  from [成绩 表]  where 班级>5 ORDER BY 成绩 DESC"
            << "成绩 表"
            << "  where 班级>5 ORDER BY 成绩 DESC";
        // Unbracketed names are taken as written, and the final ';' is dropped from the rest.
        QTest::newRow("bare name") << "SELECT * FROM Table1 WHERE a=1;"
                                   << "Table1"
                                   << " WHERE a=1";
        // The word "from" inside a quoted literal is not taken as a second FROM.
        QTest::newRow("from inside a literal") << "select * from [t] where x = 'from y'"
                                               << "t"
                                               << " where x = 'from y'";
        QTest::newRow("empty brackets") << "select *  from []"
                                        << ""
                                        << "";
    }
    void select_splitting() {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QFETCH(QString, rest);
        SelectParts p;
        QVERIFY(split_select(sql, &p));
        QCOMPARE(p.table, table);
        QCOMPARE(p.rest.trimmed(), rest.trimmed());
    }

    // Each row must be refused: statements other than SELECT, no FROM, a join, two tables, or an
    // unclosed bracket.
    void select_refused_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("not a select") << "delete from [t]";
        QTest::newRow("no from") << "select 1";
        QTest::newRow("join") << "select * from [a] inner join [b] on a.x=b.x";
        QTest::newRow("two tables") << "select * from [a], [b]";
        QTest::newRow("open bracket") << "select * from [a";
    }
    void select_refused() {
        QFETCH(QString, sql);
        SelectParts p;
        QVERIFY(!split_select(sql, &p));
    }

    // Each row gives a Jet fragment and its SQLite form. Output is compared after simplified(), so
    // spacing does not matter.
    void translation_data() {
        QTest::addColumn<QString>("jet");
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("brackets") << "[成绩 (分)] > 5"
                                  << "\"成绩 (分)\" > 5";
        // Double-quoted text becomes single-quoted, with the inner ' doubled.
        QTest::newRow("double-quoted text") << "a = \"it's\""
                                            << "a = 'it''s'";
        // A bare & becomes a jet_cat call, while the & inside quotes is left alone.
        QTest::newRow("single quotes kept") << "a = 'x&y' & b"
                                            << "a = jet_cat('x&y', b)";
        // & binds looser than + and tighter than =, so b + 1 is one operand and the comparison
        // applies to the joined result.
        QTest::newRow("& below arithmetic") << "a & b + 1 = '12' and c"
                                            << "jet_cat(a, b + 1) = '12' and c";
        // Chained & nest from the left: a & b & f(...) becomes jet_cat(jet_cat(a, b), f(...)).
        QTest::newRow("& chained, in parentheses")
            << "(a & [b c] & f(x, y)) like 'z%'"
            << "( jet_cat(jet_cat(a, \"b c\"), f(x, y)) ) like 'z%'";
        // True becomes (-1) and False becomes 0, matched without regard to case.
        QTest::newRow("true false") << "flag = True or x = FALSE"
                                    << "flag = (-1) or x = 0";
        // Date literals become day serials: 2024-03-01 is 45352, and 12:00 adds 0.5.
        QTest::newRow("date") << "d >= #2024-03-01#"
                              << "d >= 45352";
        QTest::newRow("date month first") << "d < #3/1/2024 12:00#"
                                          << "d < 45352.5";
        QTest::newRow("hash in text kept") << "a like '#1'"
                                           << "a like '#1'";
        // "true" at the start of a longer name is not replaced.
        QTest::newRow("name holding true") << "trueness = 1"
                                           << "trueness = 1";
        QTest::newRow("mod") << "a mod 2 = 1"
                             << "a % 2 = 1";
        QTest::newRow("left and right calls") << "Left(a, 1) = Right (b,1)"
                                              << "jet_Left(a, 1) = jet_Right (b,1)";
        // left counts as the function only when a parenthesis follows it.
        QTest::newRow("left as a name") << "[left] = left"
                                        << "\"left\" = left";
    }
    void translation() {
        QFETCH(QString, jet);
        QFETCH(QString, sqlite);
        QString out;
        QVERIFY(translate_jet(jet, &out));
        QCOMPARE(out.simplified(), sqlite);
    }

    // An unclosed quote or bracket makes the translation fail.
    void unclosed_literal_refused() {
        QString out;
        QVERIFY(!translate_jet(QStringLiteral("a = 'x"), &out));
        QVERIFY(!translate_jet(QStringLiteral("[a = 1"), &out));
    }

    // Serials count days from 1899-12-30, so 1899-12-29 gives -1 and a time alone gives a
    // fraction. Two-digit 99 is 1999: 1/2/99 is read month first as 1999-01-02, which is 36162.
    void dates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("serial");
        QTest::newRow("iso") << "2024-03-01" << 45352.0;
        QTest::newRow("slashes year first") << "2024/3/1" << 45352.0;
        QTest::newRow("month first") << "3/1/2024" << 45352.0;
        QTest::newRow("two-digit year") << "1/2/99" << 36162.0;
        QTest::newRow("with seconds") << "2024-03-01 06:00:00" << 45352.25;
        // 6 PM adds 0.75 of a day, and 12 AM adds nothing.
        QTest::newRow("pm") << "3/1/2024 6:00 PM" << 45352.75;
        QTest::newRow("12 am is midnight") << "3/1/2024 12:00 AM" << 45352.0;
        QTest::newRow("time alone") << "12:00:00" << 0.5;
        QTest::newRow("before 1900") << "1899-12-29" << -1.0;
    }
    void dates() {
        QFETCH(QString, text);
        QFETCH(double, serial);
        double got = 0;
        QVERIFY(parse_jet_date(text, &got));
        QCOMPARE(got, serial);
    }

    // Refused: empty text, 29 February in a year that is not a leap year, month 13 when read month
    // first, hour 25, words, and a lone number.
    void not_dates() {
        double s;
        for (const char* t : {"", "2023-02-29", "13/1/2024", "1/1/2024 25:00", "abc", "1"})
            QVERIFY2(!parse_jet_date(QString::fromUtf8(t), &s), t);
    }

    void like_patterns_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        // % and * match any run of characters, while ? and _ match exactly one. So 张? fails on
        // three characters and 张__ matches them.
        QTest::newRow("percent prefix") << "张%"
                                        << "张三" << true;
        QTest::newRow("percent no match") << "张%"
                                          << "李张" << false;
        QTest::newRow("star inside") << "a*c"
                                     << "abbbc" << true;
        // Here the star must give back characters: *ab on "aab" matches only when the star takes
        // just the first a.
        QTest::newRow("star backtracks") << "*ab"
                                         << "aab" << true;
        QTest::newRow("question one char") << "张?"
                                           << "张三丰" << false;
        QTest::newRow("underscore one char") << "张__"
                                             << "张三丰" << true;
        // # matches exactly one digit.
        QTest::newRow("digit") << "A#"
                               << "A7" << true;
        QTest::newRow("digit refuses letter") << "A#"
                                              << "Ax" << false;
        // Sets ignore case too, so B falls in [a-c]. [!...] matches anything outside the set.
        QTest::newRow("set range") << "[a-c]x"
                                   << "Bx" << true;
        QTest::newRow("negated set") << "[!a-c]x"
                                     << "dx" << true;
        // Inside brackets * is a literal character.
        QTest::newRow("bracketed star is literal") << "a[*]"
                                                   << "a*" << true;
        QTest::newRow("ignores case") << "abc"
                                      << "ABC" << true;
        // An empty pattern matches only an empty text.
        QTest::newRow("empty pattern") << ""
                                       << "" << true;
        QTest::newRow("empty pattern, text") << ""
                                             << "a" << false;
    }
    void like_patterns() {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(jet_like(pattern, text), match);
    }

    void header_names_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("names");
        // An empty header name becomes F followed by its 1-based position.
        QTest::newRow("empty by position")
            << QStringList{"a", "", "c", ""} << QStringList{"a", "F2", "c", "F4"};
        // The first of repeated names is kept, and later copies get 1, 2 and so on, matched
        // without regard to case.
        QTest::newRow("repeats") << QStringList{"姓名", "姓名", "姓名"}
                                 << QStringList{"姓名", "姓名1", "姓名2"};
        QTest::newRow("repeat ignores case")
            << QStringList{"Name", "NAME"} << QStringList{"Name", "NAME1"};
        // a1 is already a header, so the second a skips to a2.
        QTest::newRow("numbered name already taken")
            << QStringList{"a", "a", "a1"} << QStringList{"a", "a2", "a1"};
        // The generated F1 would clash with the typed F1, so a 1 is appended, giving F11.
        QTest::newRow("generated name typed too")
            << QStringList{"", "F1"} << QStringList{"F11", "F1"};
    }
    void header_names() {
        QFETCH(QStringList, header);
        QFETCH(QStringList, names);
        QCOMPARE(unique_column_names(header), names);
    }
};

QTEST_GUILESS_MAIN(TestJetSql)
#include "test_jet_sql.moc"
