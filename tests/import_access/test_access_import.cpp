// The Access import end to end: table discovery with its password retry, the wizard
// driven by its controls, and the load into the grid.

#include "import_access/access_import.h"
#include "import_access/access_tables.h"
#include "import_excel/import_harness.h"
#include "services/odbc/connect_string.h"
#include "services/odbc/password_cache.h"
#include "support/fixtures.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

using namespace vx::test;

namespace {

const QString kUnlucky =
    QStringLiteral("你运气不佳，无法使用这个数据库！\n数据库的密码不对，或者这个文件无法打开。");
const QString kNoTables = QStringLiteral("怎么尽是倒霉事儿，这个数据库中居然还没有表！");

} // namespace

class TestAccessImport : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A private copy, so the shared sample is never touched and can be removed mid-test.
    QString copy_of(const QString& fixture) {
        const QString path = dir_.filePath(QFileInfo(fixture).fileName());
        QFile::remove(path);
        if (!QFile::copy(fixture_path("mdb/" + fixture), path))
            qFatal("cannot copy %s", qPrintable(fixture));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    // A password given in one case would open the file in the next: the run's memory of
    // passwords starts empty for each.
    void init() { vx::odbc::forget_passwords(); }

    // Whatever is typed reaches the provider as the password, and nothing else of the
    // connect string changes.
    void password_reaches_the_provider_intact_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("empty") << "";
        QTest::newRow("plain") << "password";
        QTest::newRow("semicolon and an item") << "x;Data Source=/etc/other.mdb";
        QTest::newRow("braces") << "{a}}b;";
        QTest::newRow("blanks at the ends") << " 密码 ";
    }
    void password_reaches_the_provider_intact() {
        QFETCH(QString, password);
        const auto cs =
            vx::odbc::ConnectString::parse(vx::access_provider_string("/d/a;b.mdb", password));
        QCOMPARE(cs.value("Provider"), QString("Microsoft.Jet.OLEDB.4.0"));
        QCOMPARE(cs.value("Data Source"), QString("/d/a;b.mdb"));
        QCOMPARE(cs.value("Jet OLEDB:Database Password"), password);
    }

    void tables_fields_and_load() {
        VX_REQUIRE_FIXTURES("mdb");
        ImportWorkspace t;
        const QString path = copy_of("testV2000.mdb");
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            QCOMPARE(w.dialog->objectName(), QString("AccessImportWindow"));
            QCOMPARE(w.dialog->size(), QSize(523, 370));
            const auto buttons = w.choice_buttons();
            QCOMPARE(buttons.size(), 4);
            for (int k = 0; k < 4; ++k) {
                QCOMPARE(buttons[k]->text(), QStringLiteral("Table%1").arg(k + 1));
                QCOMPARE(buttons[k]->pos(), QPoint(16 + 100 * k, 32));
            }
            w.choose("Table1");
            QCOMPARE(w.find<QLabel>("标签2")->text(),
                     QString("当前表共有           列数据！各列字段如下：A,B,C,D,E,F,G,H,I"));
            QCOMPARE(w.text("编辑框1"), QString("9"));
            QCOMPARE(t.state.query_sql, QString("select *  from [Table1]"));
            w.type("编辑框1", "7"); // typed down: G, the date, is the last one loaded
            w.click("按钮6");
        });
        vx::run_access_import(t.ws);
        QVERIFY(t.prompter.input_prompts.isEmpty());
        QVERIFY(t.prompter.messages.isEmpty());
        QCOMPARE(t.prompter.file_requests.value(0).filter,
                 QString("Access数据库(*.mdb;*.accdb)|*.mdb;*.accdb|Access文件(*.mdb)|*.mdb|"
                         "Access文件(*.accdb)|*.accdb"));
        QCOMPARE(t.titles(), (QStringList{"A", "B", "C", "D", "E", "F", "G"}));
        QCOMPARE(t.state.row_count, 2);
        QCOMPARE(t.row(1), (QStringList{"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555",
                                        "1974年9月21日"}));
        QCOMPARE(t.row(2).value(6), QString("1981年12月12日"));
        QCOMPARE(t.table.get_cell(2, 0), QString("2"));
    }

    // An Access 2016 database: its attachment column loads as the file names.
    void newer_database() {
        VX_REQUIRE_FIXTURES("accdb");
        ImportWorkspace t;
        const QString path = dir_.filePath("attachments.accdb");
        QFile::remove(path);
        QVERIFY(QFile::copy(fixture_path("accdb/V2016_attachments.accdb"), path));
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("Table1");
            QCOMPARE(w.text("编辑框1"), QString("3"));
            w.click("按钮6");
        });
        vx::run_access_import(t.ws);
        QVERIFY(t.prompter.messages.isEmpty());
        QCOMPARE(t.titles(), (QStringList{"ID", "Comment", "Attachments"}));
        QCOMPARE(t.state.row_count, 3);
        QCOMPARE(t.row(1), (QStringList{"1", "0 Attachments", ""}));
        QCOMPARE(t.row(3), (QStringList{"3", "3 Attachments",
                                        "attachment1.txt; attachment2.txt; attachment3.txt"}));
    }

    // An Access 2013 database encrypted with its password: the first, password-less try
    // is refused as a wrong password, so the input box asks, and the typed one decrypts it.
    void encrypted_newer_database() {
        VX_REQUIRE_FIXTURES("accdb");
        if (!QFile::exists(fixture_path("accdb/db2013-enc.accdb")))
            QSKIP("sample missing (tests/services/jet/ace_samples/get_samples.sh)");
        ImportWorkspace t;
        const QString path = dir_.filePath("encrypted.accdb");
        QFile::remove(path);
        QVERIFY(QFile::copy(fixture_path("accdb/db2013-enc.accdb"), path));
        t.prompter.file_answers << path;
        t.prompter.input_answers << ScriptedPrompter::InputAnswer{true, "1234"};
        when_wizard_shows([&](Wizard& w) {
            w.choose("Customers");
            w.click("按钮6");
        });
        vx::run_access_import(t.ws);
        QCOMPARE(t.prompter.input_prompts.size(), 1);
        QVERIFY(t.prompter.messages.isEmpty());
        QCOMPARE(t.titles(), (QStringList{"ID", "Field1"}));
        QCOMPARE(t.state.row_count, 7);
        QCOMPARE(t.row(2), (QStringList{"2", "Test2"}));
    }

    void password_retry_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("listed");
        QTest::newRow("right password") << "password" << true;
        QTest::newRow("wrong password") << "Password" << false;
        QTest::newRow("cancelled") << QString() << false;
    }
    void password_retry() {
        VX_REQUIRE_FIXTURES("mdb");
        QFETCH(QString, typed);
        QFETCH(bool, listed);
        ImportWorkspace t;
        const QString path = copy_of("V2000_with-password.mdb");
        t.prompter.file_answers << path;
        if (!typed.isNull()) t.prompter.input_answers << ScriptedPrompter::InputAnswer{true, typed};
        bool shown = false;
        bool closed = false;
        auto watch = when_wizard_shows([&](Wizard& w) {
            shown = true;
            const auto buttons = w.choice_buttons();
            QCOMPARE(buttons.size(), 1);
            w.choose("Table1");
            QCOMPARE(w.text("编辑框1"), QString("2"));
            w.click("按钮6");
            closed = !w.open();
        });
        vx::run_access_import(t.ws);
        delete watch;

        const QStringList prompt{"可能是数据库有密码，请试着输入数据库[" + path +
                                 "]的密码试一下。"};
        QCOMPARE(t.prompter.input_prompts, prompt);
        QCOMPARE(t.prompter.input_titles, QStringList{"尝试输入数据库的密码："});
        QCOMPARE(t.prompter.input_masked, QList<bool>{true});
        if (listed) {
            // The password given for the listing serves the field list and the load.
            QVERIFY(closed);
            QVERIFY(t.prompter.messages.isEmpty());
            QCOMPARE(t.titles(), (QStringList{"ID", "Data"}));
            QCOMPARE(t.row(1), (QStringList{"1", "One"}));
            QCOMPARE(t.row(3), (QStringList{"3", "Three"}));
            QCOMPARE(t.state.row_count, 3);
            return;
        }
        // The failure message, and the wizard never stays: nothing was chosen, so the
        // grid and AppState are as they were.
        QVERIFY(!shown);
        QCOMPARE(t.prompter.messages, QStringList{kUnlucky});
        QCOMPARE(t.table.col_count(), 1);
        QVERIFY(t.state.field_names.isEmpty());
        QVERIFY(t.state.table_name.isEmpty() && t.state.query_sql.isEmpty());

        // The next import asks for the password again, and the right one opens the way.
        t.prompter.file_answers << path;
        t.prompter.input_answers << ScriptedPrompter::InputAnswer{true, "password"};
        when_wizard_shows([&](Wizard& w) {
            shown = true;
            w.choose("Table1");
            w.click("按钮6");
        });
        vx::run_access_import(t.ws);
        QVERIFY(shown);
        QCOMPARE(t.prompter.input_prompts, prompt + prompt);
        QCOMPARE(t.prompter.messages.size(), 1);
        QCOMPARE(t.titles(), (QStringList{"ID", "Data"}));
        QCOMPARE(t.state.row_count, 3);
    }

    // A file that is no database takes the password road to its end; a database without
    // tables opens the wizard with its blank button, whose empty name fails at the load.
    void file_that_is_no_database() {
        VX_REQUIRE_FIXTURES("mdb");
        const QString path = dir_.filePath("junk.mdb");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'x'));
        }
        ImportWorkspace t;
        t.state.field_names = QStringList{"甲", "乙"};
        t.state.column_count = 2;
        t.prompter.file_answers << path;
        bool shown = false;
        auto watch = when_wizard_shows([&](Wizard&) { shown = true; });
        vx::run_access_import(t.ws);
        delete watch;
        QVERIFY(!shown);
        QCOMPARE(t.prompter.input_prompts.size(), 1);
        QCOMPARE(t.prompter.messages, QStringList{kUnlucky});
        QCOMPARE(t.state.field_names, (QStringList{"甲", "乙"}));
        QCOMPARE(t.state.column_count, 2);
    }

    void database_without_tables() {
        VX_REQUIRE_FIXTURES("mdb");
        const QString path = copy_of("adox_jet4.mdb");
        ImportWorkspace t;
        t.prompter.file_answers << path;
        bool blank_template = false;
        when_wizard_shows([&](Wizard& w) {
            blank_template =
                w.choice_buttons().size() == 1 && w.choice_buttons()[0]->text().isEmpty();
            w.click("下一步按钮");
            w.click("按钮6");
            QVERIFY(w.open());
            // The only way on is the blank button: its empty table name fails at the load.
            w.choose("");
            QCOMPARE(t.state.query_sql, QString("select *  from []"));
            w.click("按钮6");
        });
        vx::run_access_import(t.ws);
        QVERIFY(blank_template);
        QVERIFY(t.prompter.input_prompts.isEmpty());
        const QStringList messages{kNoTables, "你什么都没有选择，必须选择一个",
                                   "你什么都没有单击，你必须单击一个"};
        QCOMPARE(t.prompter.messages.mid(0, 3), messages);
        QCOMPARE(t.prompter.messages.size(), 4); // and the load's own failure after them
        QCOMPARE(t.table.col_count(), 1);
    }

    void file_gone_before_the_load() {
        VX_REQUIRE_FIXTURES("mdb");
        ImportWorkspace t;
        const QString path = copy_of("V2000_no-password.mdb");
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("Table1");
            QFile::remove(path);
            w.click("按钮6");
        });
        vx::run_access_import(t.ws);
        QCOMPARE(t.prompter.messages, QStringList{"打开 " + path + " 失败！"});
        QCOMPARE(t.table.col_count(), 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A table named with a blank lists its fields and loads; with the key column in
    // force, a NULL key leaves its row's cells empty.
    void blank_in_the_name_and_null_key() {
        VX_REQUIRE_FIXTURES("mdb");
        const QString path = copy_of("emptyJet4.mdb");
        {
            vx::DbConnection db;
            const bool made =
                db.open_mdb(path) && db.execute("CREATE TABLE [学生 名单]") &&
                db.execute("ALTER TABLE [学生 名单] ADD [编号] VARCHAR(10)") &&
                db.execute("ALTER TABLE [学生 名单] ADD [姓名] VARCHAR(20)") &&
                db.execute("INSERT INTO [学生 名单] ([编号], [姓名]) VALUES('1', '张三')") &&
                db.execute("INSERT INTO [学生 名单] ([编号], [姓名]) VALUES(NULL, '李四')") &&
                db.close();
            if (!made) QSKIP("the Access writer cannot make the test table yet");
        }
        ImportWorkspace t;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("学生 名单");
            QCOMPARE(w.text("编辑框1"), QString("2"));
            w.find<QCheckBox>("选择框1")->setChecked(true);
            w.click("按钮6");
        });
        vx::run_access_import(t.ws);
        QVERIFY(t.prompter.messages.isEmpty());
        QCOMPARE(t.titles(), (QStringList{"编号", "姓名"}));
        QCOMPARE(t.state.row_count, 2);
        QCOMPARE(t.row(1), (QStringList{"1", "张三"}));
        QCOMPARE(t.row(2), (QStringList{"", ""}));
        QCOMPARE(t.table.get_cell(2, 0), QString("2"));
    }
};

QTEST_MAIN(TestAccessImport)
#include "test_access_import.moc"
