// The Excel import end to end: the file dialog, the wizard run modally and driven by its
// controls, and the load into the grid.

#include "grid/table_grid.h"
#include "import_excel/excel_import.h"
#include "import_harness.h"
#include "services/odbc/password_cache.h"
#include "support/fixtures.h"
#include "support/xlsx_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QStringEncoder>
#include <QTabWidget>

using namespace vx::test;

namespace {

// Compared word for word with t.prompter.messages, so any change to the wizard's wording has to be
// made here as well.
const QString kNothingChosen = QStringLiteral("你什么都没有选择，必须选择一个");
const QString kNothingClicked = QStringLiteral("你什么都没有单击，你必须单击一个");
const QString kBadQuery = QStringLiteral("查询语句设置出问题，可能在设置窗口内没有设置好");

// A title row and four records, the last with an empty name. With "成绩 > 60" only 李四 (59) drops
// out, which leaves the three rows that conditions_follow_the_chosen_sheet expects.
QList<QVariantList> students() {
    return {
        {"姓名", "班级", "成绩"}, {"张三", 1, 85}, {"李四", 2, 59}, {"王五", 1, 92}, {"", 2, 70}};
}

// Selects the first item whose text matches exactly. Operators are picked with their spaces, for
// example " > ", just as they later appear in the query.
void pick(const Wizard& w, const char* list, const QString& item) {
    auto* l = w.find<QListWidget>(list);
    l->setCurrentItem(l->findItems(item, Qt::MatchExactly).value(0));
}

} // namespace

// Each slot writes its own workbook, queues the file answer and arms when_wizard_shows before
// calling run_excel_import. The order matters because run_excel_import blocks in the modal wizard,
// and only the timer armed beforehand can drive it.
class TestExcelImport : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Numbers the workbooks book1.xlsx, book2.xlsx and so on, so that data rows in the same dir_
    // never overwrite each other's files.
    int files_ = 0;

    // A workbook that cannot be written ends the whole run with qFatal, since no check after it
    // could mean anything.
    QString book(const QList<SheetData>& sheets) {
        const QString path = dir_.filePath(QStringLiteral("book%1.xlsx").arg(++files_));
        if (!write_workbook(path, sheets)) qFatal("could not write %s", qPrintable(path));
        return path;
    }

private slots:
    void sheet_buttons_and_refusals() {
        QList<SheetData> sheets;
        // Sheet Sk holds the title "a" and the single record k, so loading S5 must yield the cell
        // "5".
        for (int k = 1; k <= 6; ++k)
            sheets << SheetData{QStringLiteral("S%1").arg(k), {{"a"}, {k}}};
        const QString path = book(sheets);
        ImportWorkspace t;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            QCOMPARE(w.dialog->objectName(), QString("ExcelImportWindow"));
            const auto buttons = w.choice_buttons();
            QCOMPARE(buttons.size(), 6);
            // Four buttons to a row, 100 pixels apart from x = 16; the fifth wraps to a second row
            // 25 pixels lower, at (16, 57).
            const QList<QPoint> places{{16, 32},  {116, 32}, {216, 32},
                                       {316, 32}, {16, 57},  {116, 57}};
            for (int k = 0; k < 6; ++k) {
                QCOMPARE(buttons[k]->text(), QStringLiteral("S%1").arg(k + 1));
                QCOMPARE(buttons[k]->property("tag").toString(), QString::number(k + 1));
                QCOMPARE(buttons[k]->pos(), places[k]);
                QCOMPARE(buttons[k]->size(), QSize(80, 24));
            }
            QVERIFY(!w.find<QLineEdit>("编辑框1")->isEnabled());
            QVERIFY(w.find<QLabel>("标签2")->isHidden());
            // With no sheet chosen, 下一步按钮, 按钮6 and closing the window are each refused; these give
            // the three messages checked after the run, in that order. The dialog stays open on
            // tab 0.
            w.click("下一步按钮");
            w.click("按钮6");
            w.dialog->close();
            QVERIFY(w.open());
            QCOMPARE(w.find<QTabWidget>("选择夹1")->currentIndex(), 0);

            w.choose("S5");
            QCOMPARE(w.find<QLabel>("标签1")->text(), QString("当前选中的是：S5"));
            // chosen_index takes the button's 1-based tag, so S5 gives 5.
            QCOMPARE(t.state.chosen_index, 5);
            w.click("下一步按钮");
            QCOMPARE(w.find<QTabWidget>("选择夹1")->currentIndex(), 1);
            w.click("上一步按钮");
            QCOMPARE(w.find<QTabWidget>("选择夹1")->currentIndex(), 0);
            w.click("下一步按钮");
            // 按钮1 on the second tab closes the wizard, and the load that follows produces
            // everything checked below.
            w.click("按钮1");
            QVERIFY(!w.open());
        });
        vx::run_excel_import(t.ws);

        QCOMPARE(t.prompter.messages,
                 (QStringList{kNothingChosen, kNothingClicked, kNothingClicked}));
        // Exactly one file dialog is expected. Its filter is a chain of description|pattern pairs,
        // and it starts in the ws.open_dir that ImportWorkspace set.
        QCOMPARE(t.prompter.file_requests.size(), 1);
        QCOMPARE(t.prompter.file_requests[0].filter,
                 QString("表格文件(*.xls;*.xlsx;*.ods;*.csv;*.tsv)|*.xls;*.xlsx;*.ods;*.csv;*.tsv|"
                         "Excel文件(*.xls)|*.xls|Excel文件(*.xlsx)|*.xlsx|"
                         "OpenDocument表格(*.ods)|*.ods|文本文件(*.csv;*.tsv)|*.csv;*.tsv"));
        QCOMPARE(t.prompter.file_requests[0].default_extension, QString("xls"));
        QCOMPARE(t.prompter.file_requests[0].start_directory, QString("/opt/vornix"));
        QCOMPARE(t.state.table_name, QString("S5"));
        // The sheet name in brackets with a trailing $, and the two double spaces, are compared
        // exactly.
        QCOMPARE(t.state.query_sql, QString("select *  from [S5$]  "));
        QCOMPARE(t.titles(), QStringList{"a"});
        QCOMPARE(t.row(1), QStringList{"5"});
        QCOMPARE(t.state.row_count, 1);
        // After the load the progress position is back to 0 and no override cursor is left behind.
        QCOMPARE(t.progress.position, 0);
        QVERIFY(!QApplication::overrideCursor());
    }

    void header_and_count_data() {
        QTest::addColumn<QVariantList>("header");
        QTest::addColumn<QVariantList>("first");
        // A null typed value leaves 编辑框1 as the wizard filled it, while an empty string would be
        // typed in.
        QTest::addColumn<QString>("typed"); // null: the count is left as shown
        QTest::addColumn<QString>("shown"); // 编辑框1 after the choice
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("row");
        // The empty third title ends the header, so only two columns load, and the record's "x"
        // and 85 are dropped.
        QTest::newRow("gap ends the header")
            << QVariantList{"姓名", "班级", "", "成绩"} << QVariantList{"张三", 1, "x", 85}
            << QString() << "2" << QStringList{"姓名", "班级"} << QStringList{"张三", "1"};
        // A title made of an ASCII space and an ideographic space counts as empty.
        QTest::newRow("blanks end the header")
            << QVariantList{"姓名", " 　", "成绩"} << QVariantList{"张三", 1, 85} << QString()
            << "1" << QStringList{"姓名"} << QStringList{"张三"};
        // Typing 5 over a count of 3 adds columns titled 列4 and 列5, with empty cells.
        QTest::newRow("typed up") << QVariantList{"a", "b", "c"} << QVariantList{1, 2, 3} << "5"
                                  << "3" << QStringList{"a", "b", "c", "列4", "列5"}
                                  << QStringList{"1", "2", "3", "", ""};
        // Typing a count below the header's width truncates to the first two titles and cells.
        QTest::newRow("typed down")
            << QVariantList{"a", "b", "c", "d", "e"} << QVariantList{1, 2, 3, 4, 5} << "2"
            << "5" << QStringList{"a", "b"} << QStringList{"1", "2"};
        // Text that is not a number leaves the count at 2.
        QTest::newRow("letters keep the count")
            << QVariantList{"a", "b"} << QVariantList{1, 2} << "abc"
            << "2" << QStringList{"a", "b"} << QStringList{"1", "2"};
        // A repeated title is renamed 列 plus its column number, so the second "x", in column 3,
        // becomes 列3.
        QTest::newRow("repeated title renamed")
            << QVariantList{"x", "y", "x"} << QVariantList{1, 2, 3} << QString() << "3"
            << QStringList{"x", "y", "列3"} << QStringList{"1", "2", "3"};
        // An empty A1 gives a count of 0: no titles, no cells, and 组合框2 has no current index (-1).
        QTest::newRow("empty A1") << QVariantList{"", "b"} << QVariantList{1, 2} << QString() << "0"
                                  << QStringList() << QStringList();
    }
    void header_and_count() {
        QFETCH(QVariantList, header);
        QFETCH(QVariantList, first);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, row);
        // A sheet name with a space checks that the bracketed name in the query keeps it as is.
        const QString path = book({{"表 一", {header, first}}});
        ImportWorkspace t;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("表 一");
            QCOMPARE(w.text("编辑框1"), shown);
            // Both combo boxes are filled from the counted titles, so their size follows the count
            // shown in 编辑框1.
            QCOMPARE(w.find<QComboBox>("组合框1")->count(), shown.toInt());
            QCOMPARE(w.find<QComboBox>("组合框2")->currentIndex(), shown.toInt() ? 0 : -1);
            if (!typed.isNull()) w.type("编辑框1", typed);
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        QCOMPARE(t.state.query_sql, QString("select *  from [表 一$]  "));
        QCOMPARE(t.titles(), titles);
        QCOMPARE(t.state.field_names, titles);
        QCOMPARE(t.state.column_count, titles.size());
        QCOMPARE(t.state.row_count, 1);
        // One title row plus the one record.
        QCOMPARE(t.table.row_count(), 2);
        QCOMPARE(t.row(1), row);
        QVERIFY(t.prompter.messages.isEmpty());
    }

    void header_list_in_the_label() {
        const QString path = book({{"S", {{"姓名", "班级", "", "成绩"}}}});
        ImportWorkspace t;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("S");
            auto* label = w.find<QLabel>("标签2");
            QVERIFY(!label->isHidden());
            // The titles are listed only up to the gap, as in header_and_count. The run of blanks
            // after 有 is part of the expected text.
            QCOMPARE(label->text(),
                     QString("当前表单有           列数据！各列字段如下：姓名,班级"));
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        // A header row without records: titles only, each 40 pixels wide.
        QCOMPARE(t.state.row_count, 0);
        QCOMPARE(t.table.row_count(), 1);
        QCOMPARE(t.titles(), (QStringList{"姓名", "班级"}));
        QCOMPARE(t.table.column_width_px(1), 40);
        QCOMPARE(t.table.column_width_px(2), 40);
        // Even a header with no records reports one total of 0 to the progress.
        QCOMPARE(t.progress.totals, QList<int>{0});
    }

    void key_column_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<QStringList>>("rows");
        const QStringList none{"", "", ""};
        // With the key off, a record with an empty or blank first cell loads unchanged.
        QTest::newRow("not in force")
            << false << "1"
            << QList<QStringList>{{"1", "张三", "85"}, {"", "李四", "59"}, {"  ", "王五", "92"}};
        // With the key on, only the truly empty key "" empties its row; "  " counts as a key. The
        // row is still counted and numbered.
        QTest::newRow("empty key leaves the row empty")
            << true << "1" << QList<QStringList>{{"1", "张三", "85"}, none, {"  ", "王五", "92"}};
        // The text "abc" is read as key 0, and like key 9, beyond the three columns, it empties
        // every row.
        QTest::newRow("key read as 0") << true << "abc" << QList<QStringList>{none, none, none};
        QTest::newRow("key past the columns")
            << true << "9" << QList<QStringList>{none, none, none};
    }
    void key_column() {
        QFETCH(bool, on);
        QFETCH(QString, key);
        QFETCH(QList<QStringList>, rows);
        const QString path = book(
            {{"S",
              {{"编号", "姓名", "成绩"}, {1, "张三", 85}, {"", "李四", 59}, {"  ", "王五", 92}}}});
        ImportWorkspace t;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("S");
            w.type("编辑框2", key);
            w.find<QCheckBox>("选择框1")->setChecked(on);
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        // one step per record, then back to 0
        QCOMPARE(t.progress.positions, (QList<int>{1, 2, 3, 0}));
        QCOMPARE(t.state.key_column_on, on);
        QCOMPARE(t.state.row_count, 3);
        QCOMPARE(t.table.row_count(), 4);
        for (int r = 1; r <= 3; ++r) {
            // Column 0 holds the running row number, 1 to 3, even in rows the key rule emptied.
            QCOMPARE(t.table.get_cell(r, 0), QString::number(r));
            QCOMPARE(t.row(r), rows[r - 1]);
        }
    }

    void conditions_follow_the_chosen_sheet() {
        QList<QVariantList> backup = students();
        // The second sheet differs only in 张三's score, so row(1) showing 99 proves the rows came
        // from 备份.
        backup[1][2] = 99; // 张三 scored higher in the second sheet
        const QString path = book({{"成绩", students()}, {"备份", backup}});
        ImportWorkspace t;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("成绩");
            w.click("下一步按钮");
            w.find<QComboBox>("组合框1")->setCurrentText("成绩");
            // The conditions are built while 成绩 is chosen: a where from 组合框1, 列表框1 and 编辑框5, added
            // with 按钮2, and an order from 组合框2 and 列表框3, added with 按钮5.
            pick(w, "列表框1", " > ");
            w.type("编辑框5", "60");
            w.click("按钮2");
            w.find<QComboBox>("组合框2")->setCurrentText("成绩");
            pick(w, "列表框3", "DESC");
            w.click("按钮5");
            w.click("上一步按钮");
            // Changing to 备份 (twice, the second click on the already checked button) resets 组合框1
            // to the first title, yet the query below still carries both conditions.
            w.choose("备份");
            w.choose("备份");
            QCOMPARE(w.find<QComboBox>("组合框1")->currentText(), QString("姓名"));
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        // DESC by score gives 99, 92, 70. 李四's 59 fails the where.
        QCOMPARE(t.state.query_sql,
                 QString("select *  from [备份$]  where 成绩 > 60  ORDER BY 成绩 DESC"));
        QCOMPARE(t.state.row_count, 3);
        QCOMPARE(t.row(1), (QStringList{"张三", "1", "99"}));
        QCOMPARE(t.row(2), (QStringList{"王五", "1", "92"}));
        QCOMPARE(t.row(3), (QStringList{"", "2", "70"}));
    }

    // Each column is as wide as the widest of the first 100 records as drawn, at most 400
    // pixels, and never narrower than 5 pixels per byte of the first record plus 30.
    void column_widths_follow_the_widest_of_the_first_records() {
        // Worked widths. Column 1's first record "abc" has a floor of 5*3+30 = 45, so the longer
        // drawn text must win (checked at 529). Column 3's floor of 130 is 5*20+30. Column 4's
        // blanks are not measured. In column 5 only record 101 is long, and it lies past the first
        // 100. Column 6's 300 characters hit the 400 cap. Narrow columns end at 40.
        QList<QVariantList> rows{{"a", "b", "c", "d", "e", "f"},
                                 {"abc", "", "一二三四五六七八九十", "  ab　", "1", "w"},
                                 {"a much longer value", "x", "y", "z", "2", QString(300, 'w')}};
        for (int r = 3; r <= 100; ++r)
            rows.append({"a", "b", "c", "d", "3", "w"});
        rows.append({"a", "b", "c", "d", "record 101 is not measured", "w"});
        const QString path = book({{"S", rows}});
        ImportWorkspace t;
        // The texts are measured as the grid showing the table draws them.
        vx::TableGrid grid(t.table);
        t.ws.grid = &grid;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("S");
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        QCOMPARE(t.state.row_count, 101);
        const QFontMetrics metrics(grid.font());
        const auto drawn = [&](const char* text) {
            return metrics.horizontalAdvance(QString::fromUtf8(text)) + 10;
        };
        QVERIFY(drawn("a much longer value") > 45);
        QCOMPARE(t.table.column_width_px(1), drawn("a much longer value"));
        QCOMPARE(t.table.column_width_px(2), 40); // the first record's rule stands
        QCOMPARE(t.table.column_width_px(3), std::max(130, drawn("一二三四五六七八九十")));
        QCOMPARE(t.table.column_width_px(4), 40); // blanks around a text do not count
        QCOMPARE(t.table.column_width_px(5), 40);
        QCOMPARE(t.table.column_width_px(6), 400);
        QCOMPARE(t.row(1).mid(0, 4), (QStringList{"abc", "", "一二三四五六七八九十", "  ab　"}));
    }

    // A failed open or query tells the user and leaves the grid as it was.
    void load_failures_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("remove_file");
        QTest::addColumn<QString>("message"); // %1: the path
        // An unbalanced filter and an unknown column both fail at the query with kBadQuery.
        QTest::newRow("bad filter") << "where ((" << false << kBadQuery;
        QTest::newRow("unknown column") << " where 年龄 > 3" << false << kBadQuery;
        // The file is removed while the wizard is open, so the connection itself fails, and its
        // message names the path.
        QTest::newRow("file gone before the load")
            << "" << true << QString("连接excel表 %1 失败！");
    }
    void load_failures() {
        QFETCH(QString, filter);
        QFETCH(bool, remove_file);
        QFETCH(QString, message);
        const QString path = book({{"成绩", students()}});
        ImportWorkspace t;
        // A grid already holding "keep" and one record, which a failed load must leave untouched.
        t.table.set_row_count(2);
        t.table.set_col_count(2);
        t.table.set_cell(1, 1, "keep");
        t.state.row_count = 1;
        t.prompter.file_answers << path;
        when_wizard_shows([&](Wizard& w) {
            w.choose("成绩");
            w.type("编辑框3", filter);
            // Removed after the wizard read the sheet list and before 按钮6 starts the load.
            if (remove_file) QFile::remove(path);
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        QCOMPARE(t.prompter.messages,
                 QStringList{message.contains("%1") ? message.arg(path) : message});
        QCOMPARE(t.table.get_cell(1, 1), QString("keep"));
        QCOMPARE(t.state.row_count, 1);
        QVERIFY(!QApplication::overrideCursor());
    }

    // A workbook saved by Excel itself: an apostrophe in a sheet name, a number as the
    // only header cell.
    void excel_made_xls() {
        VX_REQUIRE_FIXTURES("xls");
        ImportWorkspace t;
        t.prompter.file_answers << fixture_path("xls/namesdemo.xls");
        when_wizard_shows([&](Wizard& w) {
            QStringList captions;
            for (QRadioButton* b : w.choice_buttons())
                captions << b->text();
            QCOMPARE(captions, (QStringList{"Sheet1", "Sheet2", "Sheet3", "Seamus O'Reilly"}));
            w.choose("Seamus O'Reilly");
            // The only header cell is a number, so the count is 1 and the title loads as the text
            // "42".
            QCOMPARE(w.text("编辑框1"), QString("1"));
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        QVERIFY(t.prompter.messages.isEmpty());
        // The apostrophe stays unescaped inside the brackets.
        QCOMPARE(t.state.query_sql, QString("select *  from [Seamus O'Reilly$]  "));
        QCOMPARE(t.titles(), QStringList{"42"});
        QCOMPARE(t.state.row_count, 0);
    }

    // OpenDocument sheets and delimited text take the same road: sheet buttons, header
    // row, conditions and load.
    void other_sheet_formats_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes"); // empty: the file is one of our fixtures
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QList<QStringList>>("rows");
        // CRLF line ends and a quoted field with a comma; "李,四" must load as one cell.
        const QByteArray csv = "姓名,班级,成绩\r\n张三,1,85\r\n\"李,四\",2,59\r\n王五,1,92\r\n";
        // Written in GB18030, not UTF-8, so the reader has to decode the file correctly.
        QStringEncoder gb("GB18030");
        // The ods sheet comes from the fixtures. Dates, times, booleans and fractions load as the
        // texts listed, and its one record passes "成绩 > 50".
        QTest::newRow("ods") << QStringLiteral(VX_SOURCE_DIR
                                               "/tests/services/workbook/fixtures/ods_types.ods")
                             << QByteArray() << "成绩"
                             << "姓名,班级,成绩,日期,时间,通过,比例,金额"
                             << QList<QStringList>{{"张三", "3", "92.5", "2024年3月1日",
                                                    "1899年12月30日13时5分20秒", "真", "0.125",
                                                    "1234.5"}};
        // A text file gives one sheet, named after the file without its extension.
        QTest::newRow("csv in GB18030")
            << dir_.filePath("成绩单.csv") << QByteArray(gb(QString::fromUtf8(csv))) << "成绩单"
            << "姓名,班级,成绩"
            << QList<QStringList>{{"张三", "1", "85"}, {"李,四", "2", "59"}, {"王五", "1", "92"}};
        // UTF-16LE with a BOM. Tabs replace the commas, then the tab inside the quoted "李,四" is
        // turned back into a comma.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("tsv in UTF-16")
            << dir_.filePath("tab.tsv")
            << QByteArray(utf16(QString::fromUtf8(csv)
                                    .replace(u',', u'\t')
                                    .replace(QStringLiteral("李\t四"), QStringLiteral("李,四"))))
            << "tab"
            << "姓名,班级,成绩"
            << QList<QStringList>{{"张三", "1", "85"}, {"李,四", "2", "59"}, {"王五", "1", "92"}};
    }
    void other_sheet_formats() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sheet);
        QFETCH(QString, header);
        QFETCH(QList<QStringList>, rows);
        if (!bytes.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        ImportWorkspace t;
        t.prompter.file_answers << file;
        when_wizard_shows([&](Wizard& w) {
            QCOMPARE(w.choice_buttons().value(0)->text(), sheet);
            w.choose(sheet);
            QVERIFY(w.find<QLabel>("标签2")->text().endsWith(header));
            // Every score here is above 50, so the filter keeps all the expected rows; for
            // delimited text that checks the conditions apply at all.
            w.type("编辑框3", " where 成绩 > 50");
            w.click("按钮6");
        });
        vx::run_excel_import(t.ws);
        QVERIFY2(t.prompter.messages.isEmpty(), qPrintable(t.prompter.messages.join(u'\n')));
        QCOMPARE(t.titles(), header.split(u','));
        QCOMPARE(t.state.row_count, int(rows.size()));
        for (int r = 0; r < rows.size(); ++r)
            QCOMPARE(t.row(r + 1), rows[r]);
    }

    // A workbook with a password to open: asked for in a masked box when the file needs
    // it, remembered for the run once it opened the file, so the load and the next
    // import of the file do not ask again; a wrong one has its own message.
    void password_protected_workbook_data() {
        QTest::addColumn<QString>("file");
        // A null string in typed means the input box is cancelled (InputAnswer with false).
        QTest::addColumn<QStringList>("typed"); // one entry an input box; null: cancelled
        QTest::addColumn<QString>("failure");   // empty: the wizard shows and loads
        // One encrypted fixture serves the first three rows.
        const QString encrypted = "password_cryptoapi.xls";
        QTest::newRow("right password") << encrypted << QStringList{"Vx密码9"} << QString();
        QTest::newRow("wrong password")
            << encrypted << QStringList{"vx密码9"} << "工作簿[%1]的密码不对，无法打开这个工作簿。";
        QTest::newRow("box cancelled") << encrypted << QStringList{QString()}
                                       << "连接excel表 %1 失败！\n工作簿有密码，没有输入密码";
        // A workbook that is only write-protected must open without any box, so typed is empty.
        QTest::newRow("only write-protected: no box")
            << "password_velvet.xls" << QStringList{} << QString();
    }
    void password_protected_workbook() {
        QFETCH(QString, file);
        QFETCH(QStringList, typed);
        QFETCH(QString, failure);
        // Remembered passwords last for the run, so each data row starts with none.
        vx::odbc::forget_passwords();
        const QString path = dir_.filePath(file);
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(path);
        QVERIFY(QFile::copy(
            QStringLiteral(VX_SOURCE_DIR "/tests/services/workbook/fixtures/") + file, path));
        ImportWorkspace t;
        for (const QString& answer : typed)
            t.prompter.input_answers << ScriptedPrompter::InputAnswer{!answer.isNull(), answer};
        bool shown = false;
        // When the import fails before the wizard shows, the watch is still pending; deleting it
        // after a short wait keeps it from firing during the next import.
        auto import_once = [&] {
            t.prompter.file_answers << path;
            QPointer<QTimer> watch = when_wizard_shows([&](Wizard& w) {
                shown = true;
                w.choose("数据");
                QVERIFY(w.find<QLabel>("标签2")->text().endsWith("名称,数量,日期,备注,完成"));
                w.type("编辑框3", " where 数量 < 3");
                w.click("按钮6");
            });
            vx::run_excel_import(t.ws);
            QTest::qWait(20);
            delete watch;
        };
        import_once();

        // One masked prompt per scripted answer, and none for the write-protected row.
        QCOMPARE(t.prompter.input_prompts.size(), typed.size());
        QCOMPARE(t.prompter.input_masked, QList<bool>(typed.size(), true));
        if (!typed.isEmpty())
            QCOMPARE(t.prompter.input_prompts[0],
                     "工作簿[" + path + "]有密码，请输入打开它的密码：");
        if (!failure.isEmpty()) {
            QVERIFY(!shown);
            QCOMPARE(t.prompter.messages, QStringList{failure.arg(path)});
            // On failure the grid keeps its single column.
            QCOMPARE(t.table.col_count(), 1);
            return;
        }
        QVERIFY(shown);
        QVERIFY2(t.prompter.messages.isEmpty(), qPrintable(t.prompter.messages.join(u'\n')));
        QCOMPARE(t.titles(), (QStringList{"名称", "数量", "日期", "备注", "完成"}));
        QCOMPARE(t.state.row_count, 2);
        // "数量 < 3" keeps two records. The cells show 1.25 and 2, with no trailing decimals.
        QCOMPARE(t.row(1).mid(0, 2), (QStringList{"项目001", "1.25"}));
        QCOMPARE(t.row(2).mid(0, 2), (QStringList{"项目002", "2"}));

        // The same file again: the remembered password opens it without a box.
        shown = false;
        // The second import asks no more questions; the unchanged prompt count proves the
        // remembered password was used.
        t.table.reset();
        import_once();
        QVERIFY(shown);
        QCOMPARE(t.prompter.input_prompts.size(), typed.size());
        QCOMPARE(t.state.row_count, 2);
    }

    void no_wizard_without_a_workbook_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("dialog cancelled") << true;
        QTest::newRow("not a workbook") << false;
    }
    void no_wizard_without_a_workbook() {
        QFETCH(bool, cancel);
        // A file named .xls whose contents are plain text.
        const QString path = dir_.filePath("broken.xls");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no workbook at all");
        f.close();
        ImportWorkspace t;
        // With cancel set no file answer is queued, and the test expects no message at all.
        if (!cancel) t.prompter.file_answers << path;
        bool shown = false;
        QPointer<QTimer> watch = when_wizard_shows([&](Wizard&) { shown = true; });
        vx::run_excel_import(t.ws);
        // Long enough for the 10 ms watch to see a wizard had one been shown.
        QTest::qWait(50);
        delete watch;
        QVERIFY(!shown);
        if (cancel)
            QVERIFY(t.prompter.messages.isEmpty());
        else
            QVERIFY(t.prompter.messages.value(0).startsWith("连接excel表 " + path + " 失败！"));
        // Neither case touches the grid or the query.
        QCOMPARE(t.table.col_count(), 1);
        QVERIFY(t.state.query_sql.isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the wizard's widgets and the modal loop need.
QTEST_MAIN(TestExcelImport)
#include "test_excel_import.moc"
