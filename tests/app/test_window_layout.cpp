// Every window at its fixed size, drawn with each CJK font of the desktop that is
// installed: no text wider or taller than its control, none under another control or
// another text, every list item in view. With VX_LAYOUT_SHOTS=<folder> the windows are
// also saved as pictures there.

#include "app/main_window.h"
#include "app/wrapping_button.h"
#include "export/access_statements.h"
#include "export/column_type_window.h"
#include "grid/table_grid.h"
#include "import_access/access_import_window.h"
#include "import_excel/excel_import_window.h"
#include "import_manual/manual_import_window.h"
#include "services/jet/write/jet_writer.h"
#include "services/widgets/eliding_button.h"
#include "services/widgets/flow_label.h"
#include "services/widgets/text_fit.h"
#include "state/app_state.h"
#include "support/workspace_harness.h"
#include "support/xlsx_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace vx;

namespace {

// Only the families that QFontDatabase reports as installed become data rows, so each machine
// checks the subset it has. With all three present, there are 3 × 5 = 15 rows.
const QStringList kFonts{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                         QStringLiteral("Noto Sans CJK SC")};

// Long names, as real workbooks and databases have them.
const QStringList kSheets{QStringLiteral("2019年秋季学期学生成绩登记表"), QStringLiteral("Sheet2"),
                          QStringLiteral("备份"), QStringLiteral("汇总 (最终版)"),
                          QStringLiteral("第五张")};
// These twelve names become the workbook's columns, the columns of the Access table and the titles
// of ColumnTypeWindow, so every window shows at least one long caption.
const QStringList kFields{QStringLiteral("学号"),     QStringLiteral("姓名"),
                          QStringLiteral("班级"),     QStringLiteral("入学日期"),
                          QStringLiteral("语文成绩"), QStringLiteral("数学成绩"),
                          QStringLiteral("英语成绩"), QStringLiteral("家庭住址及联系电话"),
                          QStringLiteral("备注"),     QStringLiteral("Student ID Number"),
                          QStringLiteral("分数"),     QStringLiteral("总分排名")};

// Pairs a widget with a rectangle mapped into window coordinates. This lets rectangles from
// widgets in different parents be compared directly.
struct Place {
    QWidget* owner;
    QRect rect; // in the window's coordinates
};

// Where the strokes of a one-line text land when its line is drawn into `area` with
// `flags`: lines are taller than the characters, and a line may well reach into the
// margin of a neighbour whose characters it never touches.
QRect ink_rect(const QFontMetrics& fm, const QRect& area, int flags, const QString& text) {
    // This is the box of the whole line inside `area`. Its top plus the ascent gives the baseline.
    const QRect line = fm.boundingRect(area, flags, text);
    // tightBoundingRect is measured from the baseline origin, so it is moved there. With a line
    // top of 10 and an ascent of 12, the baseline is y = 22, and a tight top of -9 puts the ink at
    // y = 13.
    return fm.tightBoundingRect(text).translated(line.left(), line.top() + fm.ascent());
}

// Gathers three kinds of rectangle from every descendant that is visible to the window: texts
// (where ink lands), boxes (control areas) and group titles. It then tests them against each
// other. The lists are never cleared, and check() builds a fresh instance for each window.
class LayoutCheck {
public:
    explicit LayoutCheck(QWidget* window) : window_(window) {}

    // First collects from all visible children, then compares. Because every pass runs after
    // collection is finished, the order of the children does not matter.
    QStringList problems() {
        for (QWidget* w : window_->findChildren<QWidget*>())
            if (w->isVisibleTo(window_)) collect(w);
        // Each pair is visited once (j > i), and the problem is reported against the first owner.
        // Texts from the same owner are skipped, so the fragments of one FlowLabel never count
        // against each other.
        for (qsizetype i = 0; i < texts_.size(); ++i) {
            for (qsizetype j = i + 1; j < texts_.size(); ++j)
                if (texts_[i].owner != texts_[j].owner && texts_[i].rect.intersects(texts_[j].rect))
                    report(texts_[i].owner, QStringLiteral("text overlaps the text of ") +
                                                texts_[j].owner->objectName());
            // A text may lie over its own box or the box of an ancestor or descendant. Otherwise a
            // check box's caption would clash with the group box around it.
            for (const Place& box : boxes_)
                if (unrelated(texts_[i].owner, box.owner) && texts_[i].rect.intersects(box.rect))
                    report(texts_[i].owner,
                           QStringLiteral("text lies under ") + box.owner->objectName());
        }
        // Titles are tested separately because unrelated() exempts a group's own children. A title
        // must still stay clear of the controls inside its group.
        for (const Place& title : titles_)
            for (const Place& box : boxes_)
                if (title.owner->isAncestorOf(box.owner) && title.rect.intersects(box.rect))
                    report(title.owner,
                           QStringLiteral("title lies under ") + box.owner->objectName());
        return problems_;
    }

private:
    // True only for two distinct widgets, neither of which contains the other.
    static bool unrelated(QWidget* a, QWidget* b) {
        return a != b && !a->isAncestorOf(b) && !b->isAncestorOf(a);
    }
    // Only the top-left corner is mapped and the size is kept, since mapping between widgets only
    // translates.
    QRect in_window(QWidget* w, const QRect& r) const {
        return QRect(w->mapTo(window_, r.topLeft()), r.size());
    }
    // Widgets with no "text" property yield an empty string here. Captions are cut to 20
    // characters to keep each line of the failure readable.
    void report(QWidget* w, const QString& what) {
        problems_ << QStringLiteral("%1 \"%2\": %3")
                         .arg(w->objectName(), w->property("text").toString().left(20), what);
    }
    // Records where a widget's text ink lands.
    void text(QWidget* w, const QRect& r) { texts_ << Place{w, in_window(w, r)}; }
    // Records an area that other controls' text must stay out of.
    void box(QWidget* w, const QRect& r) { boxes_ << Place{w, in_window(w, r)}; }

    // The first matching branch wins, so each widget kind listed earlier is handled only by its
    // own branch, never by the general QLabel or QAbstractButton ones below.
    void collect(QWidget* w) {
        if (auto* flow = qobject_cast<FlowLabel*>(w)) {
            // The label reports its own fit and fragments. Each fragment is checked against the
            // label's rect and then recorded as text.
            const FlowLabel::Layout layout = flow->text_layout();
            if (!layout.fits) report(w, QStringLiteral("does not fit around its boxes"));
            for (const FlowLabel::Fragment& f : layout.fragments) {
                if (!flow->rect().contains(f.rect))
                    report(w, QStringLiteral("runs out of its place"));
                text(w, f.rect);
            }
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label without text draws nothing to measure.
            if (label->text().isEmpty()) return;
            // The measurement uses the same alignment and wrapping the label draws with.
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect area = label->contentsRect();
            const QFontMetrics fm = label->fontMetrics();
            // Wrapped text spans several lines, so its line boxes are used. A single line is
            // measured by its ink, which is smaller than its line.
            const QRect r = label->wordWrap() ? fm.boundingRect(area, flags, label->text())
                                              : ink_rect(fm, area, flags, label->text());
            // The width must fit exactly, but the ink may spill one pixel on any side. In a 100×20
            // area at (0,0), ink starting at y = -1 passes, while ink at y = -2 fails.
            if (r.width() > area.width() || !area.adjusted(-1, -1, 1, 1).contains(r))
                report(w, QStringLiteral("text %1x%2 in %3x%4")
                              .arg(r.width())
                              .arg(r.height())
                              .arg(area.width())
                              .arg(area.height()));
            text(w, r);
        } else if (auto* wrapping = qobject_cast<WrappingButton*>(w)) {
            // A WrappingButton's caption only has to lie inside its caption area. The whole button
            // then counts as a box.
            const QRect r = wrapping->caption_rect();
            if (!wrapping->caption_area().contains(r)) report(w, QStringLiteral("caption is cut"));
            box(w, w->rect());
        } else if (auto* radio = dynamic_cast<ElidingRadioButton*>(w)) {
            // For these buttons only the caption is recorded, for the overlap tests. No width test
            // is made here.
            text(w, radio->caption_rect());
        } else if (auto* check = dynamic_cast<ElidingCheckBox*>(w)) {
            text(w, check->caption_rect());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button_text(button);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // The title's ink must lie within the group's own rect, or its top is cut off.
            const QRect ink = group_title_ink(group);
            if (!group->rect().contains(ink)) report(w, QStringLiteral("title is cut"));
            // The title lies over the group's own frame: the controls inside count.
            titles_ << Place{w, in_window(w, ink)};
            text(w, ink);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // The list is a box. Every item must lie fully inside the viewport, because an item
            // that needs scrolling fails.
            box(w, w->rect());
            const QRect view = list->viewport()->rect();
            for (int i = 0; i < list->count(); ++i) {
                // visualItemRect and the viewport's rect share viewport coordinates, so they can
                // be compared directly.
                const QRect item = list->visualItemRect(list->item(i));
                if (!view.contains(item))
                    report(
                        w,
                        QStringLiteral("item \"%1\" needs scrolling").arg(list->item(i)->text()));
                // The item's rect may be wider than the view yet still too narrow for its text, so
                // both are tested.
                if (list->fontMetrics().horizontalAdvance(list->item(i)->text()) > item.width())
                    report(w, QStringLiteral("item \"%1\" is cut").arg(list->item(i)->text()));
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The line edit inside an editable combo box is left to the combo branch, which
            // records only the combo's box.
            if (qobject_cast<QComboBox*>(w->parentWidget())) return;
            box(w, w->rect());
            const int width = edit->fontMetrics().horizontalAdvance(edit->text());
            // The text's advance has to fit the area the edit draws text into, not its whole rect.
            if (width > line_edit_text_area(edit).width())
                report(w, QStringLiteral("\"%1\" is cut").arg(edit->text()));
        } else if (qobject_cast<QComboBox*>(w)) {
            box(w, w->rect());
        }
    }

    // The style option is filled from the button so the style returns the same sub-rects it uses
    // when painting that button.
    void button_text(QAbstractButton* button) {
        const QString caption = button->text();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = caption;
        const bool push = qobject_cast<QPushButton*>(button) != nullptr;
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        // A push button's caption sits inside its own box. For radio and check buttons, only the
        // indicator is a box, so their caption can be tested as text.
        if (push) {
            box(button, button->rect());
        } else {
            const auto indicator =
                radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
            box(button, button->style()->subElementRect(indicator, &option, button));
        }
        // An empty caption still leaves the indicator's box recorded above.
        if (caption.isEmpty()) return;
        const auto contents = push    ? QStyle::SE_PushButtonContents
                              : radio ? QStyle::SE_RadioButtonContents
                                      : QStyle::SE_CheckBoxContents;
        const QRect area = button->style()->subElementRect(contents, &option, button);
        const QFontMetrics fm = button->fontMetrics();
        const int width = fm.horizontalAdvance(caption);
        // The ink is placed as the styles draw these captions, left-aligned and vertically centred
        // in the contents area.
        const QRect ink = ink_rect(fm, area, Qt::AlignLeft | Qt::AlignVCenter, caption);
        if (width > area.width() || !button->rect().contains(ink))
            report(button, QStringLiteral("caption %1 wide in %2").arg(width).arg(area.width()));
        // A push button's caption is covered by its own box, so it is not added as text.
        if (!push) text(button, ink);
    }

    // texts_, boxes_ and titles_ all hold window coordinates. problems_ holds one message line per
    // finding.
    QWidget* window_;
    QList<Place> texts_;
    QList<Place> boxes_;
    QList<Place> titles_;
    QStringList problems_;
};

} // namespace

// Data-driven: each row is one font family with one window kind, and windows() builds that window
// under that font.
class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void windows_data();
    void windows();

private:
    void check(QWidget* window, const QString& name);
};

void TestWindowLayout::windows_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("window");
    // The row tags join family and window, for example "Noto Sans CJK SC ExcelImportWindow".
    const QStringList installed = QFontDatabase::families();
    bool any = false;
    for (const QString& family : kFonts) {
        if (!installed.contains(family)) continue;
        any = true;
        for (const char* window : {"MainWindow", "ExcelImportWindow", "AccessImportWindow",
                                   "ColumnTypeWindow", "ManualImportWindow"})
            QTest::newRow(qPrintable(family + QLatin1Char(' ') + QLatin1String(window)))
                << family << QString::fromLatin1(window);
    }
    // A single placeholder row lets windows() report a skip rather than running with no data.
    if (!any) QTest::newRow("no CJK font") << QString() << QString();
}

void TestWindowLayout::check(QWidget* window, const QString& name) {
    // Geometry only settles once the window is shown and exposed, so nothing is measured before
    // then.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QByteArray shots = qgetenv("VX_LAYOUT_SHOTS");
    if (!shots.isEmpty()) {
        // Spaces in the tag become dashes. For example, "WenQuanYi Zen Hei ExcelImportWindow" and
        // "sheet-page" give "WenQuanYi-Zen-Hei-ExcelImportWindow-sheet-page.png".
        const QString file = QString::fromLocal8Bit(shots) + QLatin1Char('/') +
                             QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') +
                             QLatin1Char('-') + name + QStringLiteral(".png");
        window->grab().save(file);
    }
    // A temporary check object is built per window, so the findings of one page never carry into
    // the next.
    const QStringList problems = LayoutCheck(window).problems();
    // Each problem is printed on its own indented line under the window's name.
    QVERIFY2(problems.isEmpty(),
             qPrintable(name + QStringLiteral(":\n  ") + problems.join(QStringLiteral("\n  "))));
}

void TestWindowLayout::windows() {
    QFETCH(QString, family);
    QFETCH(QString, window);
    // The placeholder row has an empty family.
    if (family.isEmpty()) QSKIP("none of the CJK fonts is installed");
    const QFont saved = QApplication::font();
    // A 9-point application font is set before any window is built, so every widget takes the
    // family.
    QApplication::setFont(QFont(family, 9));
    // Restores the font even when a QVERIFY returns early, so later rows do not inherit this
    // family.
    auto restore = qScopeGuard([&] { QApplication::setFont(saved); });

    // Each row gets its own harness, so files and state from one window never reach another.
    test::WorkspaceHarness h;
    if (window == QLatin1String("MainWindow")) {
        MainWindow main(h.state, &h.prompter);
        check(&main, window);
    } else if (window == QLatin1String("ExcelImportWindow")) {
        // There are five sheets, each holding one row with all twelve names.
        QList<test::SheetData> sheets;
        for (const QString& name : kSheets)
            sheets.append({name, {QVariantList(kFields.begin(), kFields.end())}});
        const QString path = h.dir.filePath(QStringLiteral("成绩.xlsx"));
        QVERIFY(test::write_workbook(path, sheets));
        ExcelImportWindow wizard(h.ws, path);
        QVERIFY(wizard.open_workbook());
        // The sheet page is checked after 单选框1 is clicked. The second tab is then checked as its
        // own page.
        wizard.findChild<QRadioButton*>(QStringLiteral("单选框1"))->click();
        check(&wizard, QStringLiteral("sheet-page"));
        auto* tabs = wizard.findChild<QTabWidget*>(QStringLiteral("选择夹1"));
        tabs->setCurrentIndex(1);
        // The list is shown explicitly, because collection skips widgets that are not visible to
        // the window.
        wizard.findChild<QListWidget*>(QStringLiteral("列表框2"))->show();
        check(&wizard, QStringLiteral("condition-page"));
    } else if (window == QLatin1String("AccessImportWindow")) {
        // The database is built with a long table name holding twelve text columns of size 20,
        // plus a second table.
        QVERIFY(jet::ensure_temp_mdb(h.dir.path()));
        QVERIFY(h.export_db.open(access_connect_string(h.dir.path())));
        const QString table = QStringLiteral("学生成绩登记表二〇一九年秋季");
        QVERIFY(h.export_db.execute(create_table_statement(table)));
        for (const QString& field : kFields)
            QVERIFY(h.export_db.execute(add_column_statement(table, field, 20, false)));
        QVERIFY(h.export_db.execute(create_table_statement(QStringLiteral("Table2"))));
        // The connection is closed before the wizard opens the same file.
        QVERIFY(h.export_db.close());
        AccessImportWindow wizard(h.ws, temp_mdb_path(h.dir.path()));
        wizard.list_tables();
        // Any message raised while listing the tables fails the row and is printed with it.
        QVERIFY2(h.prompter.messages.isEmpty(), qPrintable(h.prompter.messages.join('\n')));
        // The table is chosen by clicking the radio button whose caption is its name. AppState's
        // table name then confirms the choice.
        for (QRadioButton* button : wizard.findChildren<QRadioButton*>())
            if (button->text() == table) button->click();
        QCOMPARE(h.state.table_name, table);
        check(&wizard, QStringLiteral("table-page"));
        wizard.findChild<QTabWidget*>(QStringLiteral("选择夹1"))->setCurrentIndex(1);
        check(&wizard, QStringLiteral("condition-page"));
    } else if (window == QLatin1String("ColumnTypeWindow")) {
        // Row 0 holds the titles, and column 0 is left for row numbers, as a loader leaves the
        // table. The column count in AppState is kept in step.
        h.table.set_row_count(2);
        h.table.set_col_count(int(kFields.size()) + 1);
        for (int c = 0; c < kFields.size(); ++c)
            h.table.set_cell(0, c + 1, kFields[c]);
        h.state.column_count = int(kFields.size());
        ColumnTypeWindow types(h.table, h.state);
        check(&types, window);
    } else {
        // The remaining window kind is built over a grid of the harness's table.
        TableGrid grid(h.table);
        ManualImportWindow manual(grid, h.state, h.prompter);
        check(&manual, window);
    }
}

QTEST_MAIN(TestWindowLayout)
#include "test_window_layout.moc"
