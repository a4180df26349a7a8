/*
 * Serves "Excel.Application" from memory. A process-wide `Registry` keeps the opener, the export
 * folder and weak references to every `ApplicationObject`; `create_instance` makes one only while
 * the opener finds an .xlsx application, and `running_instance` returns the newest that has not
 * quit. An application answers members by case-insensitive name: window settings are only stored,
 * `Workbooks.Add` adds a one-sheet `BookModel` and makes it active, and `Cells`/`Range` go to a
 * `RangeObject` over the whole first sheet of the active book. Ranges write values, formats and
 * pasted blocks into the `SheetModel`. `present_new_workbooks` then writes each workbook not yet
 * handed over to a new .xlsx file and opens it.
 */
#include "excel_server.h"

#include "excel_book_model.h"
#include "export_folder.h"
#include "services/common/cell_address.h"
#include "spreadsheet_opener.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include <vector>

namespace vx {

namespace {

class ApplicationObject;

// `instances` holds weak references so the registry never keeps an application alive.
// `books_added` counts across every instance, so book names keep rising in one process: 工作簿1,
// 工作簿2, and so on.
struct Registry {
    std::shared_ptr<SpreadsheetOpener> opener;
    QString export_folder;                                   // empty: the user's documents
    std::vector<std::weak_ptr<ApplicationObject>> instances; // oldest first
    int books_added = 0;
    bool registered = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

QVariant as_variant(DispatchPtr p) {
    return QVariant::fromValue(std::move(p));
}

bool is(const QString& member, const char* name) {
    return member.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

class ApplicationObject : public Dispatch, public std::enable_shared_from_this<ApplicationObject> {
public:
    bool invoke(const QString& member, InvokeKind kind, const QVariantList& args,
                QVariant* result) override;

    BookModel* add_book();
    // The book added last; null (-1) before the first `Add`.
    BookModel* active_book() const { return active_ < 0 ? nullptr : books_[size_t(active_)].get(); }
    int book_count() const { return int(books_.size()); }
    BookModel* book(int i) const { return books_[size_t(i)].get(); }
    bool has_quit() const { return quit_; }

    bool present(const QString& title, QString* error, QStringList* cut_cells);
    QString last_path() const { return last_path_; }

private:
    DispatchPtr active_cells();
    QHash<QString, QVariant> properties_;
    std::vector<std::shared_ptr<BookModel>> books_;
    int active_ = -1;
    bool quit_ = false;
    QString last_path_;
    friend class RangeObject;
};

// One rectangle of cells of one sheet. Holds its application so that a range kept by a
// caller stays valid.
class RangeObject : public Dispatch {
public:
    // `sheet_` is a raw pointer; holding `app_` keeps the application, and through its `books_`
    // the sheet, alive for as long as this range exists.
    RangeObject(std::shared_ptr<ApplicationObject> app, SheetModel* sheet, CellArea area)
        : app_(std::move(app)), sheet_(sheet), area_(area) {}
    bool invoke(const QString& member, InvokeKind kind, const QVariantList& args,
                QVariant* result) override;
    const CellArea& area() const { return area_; }

private:
    // A corner given as an address text or a range object, relative to this range.
    bool corner_area(const QVariant& v, CellArea* out) const;
    DispatchPtr make(const CellArea& a) const {
        return std::make_shared<RangeObject>(app_, sheet_, a);
    }
    std::shared_ptr<ApplicationObject> app_;
    SheetModel* sheet_;
    CellArea area_;
};

class WorkbooksObject : public Dispatch {
public:
    explicit WorkbooksObject(std::shared_ptr<ApplicationObject> app) : app_(std::move(app)) {}
    bool invoke(const QString& member, InvokeKind kind, const QVariantList& /*args*/,
                QVariant* result) override {
        // No member of this collection can be set.
        if (kind == InvokeKind::Put || kind == InvokeKind::PutRef) return false;
        if (is(member, "Count")) {
            if (result) *result = app_->book_count();
            return true;
        }
        if (is(member, "Add")) {
            // The template argument (1 = one worksheet) makes no difference here: every
            // new workbook has one sheet.
            app_->add_book();
            if (result) *result = true;
            return true;
        }
        return false;
    }

private:
    std::shared_ptr<ApplicationObject> app_;
};

BookModel* ApplicationObject::add_book() {
    auto book = std::make_shared<BookModel>();
    book->name = QStringLiteral("工作簿%1").arg(++registry().books_added);
    book->sheets.push_back(std::make_unique<SheetModel>(QStringLiteral("Sheet1")));
    books_.push_back(book);
    // Each new book becomes the active one, so later `Cells`/`Range` calls write into it.
    active_ = int(books_.size()) - 1;
    return book.get();
}

// The range starts at A1, so the offsets of relative addresses are zero and `Range`/`Cells` on the
// application address cells absolutely.
DispatchPtr ApplicationObject::active_cells() {
    BookModel* book = active_book();
    if (!book) return {};
    return std::make_shared<RangeObject>(
        shared_from_this(), book->sheets.front().get(),
        CellArea{1, 1, SheetModel::kMaxRows, SheetModel::kMaxColumns});
}

// A setting reads back what was last put, or an invalid value before any put; a put needs exactly
// one argument. Settings change nothing else. Every other member is read-only.
bool ApplicationObject::invoke(const QString& member, InvokeKind kind, const QVariantList& args,
                               QVariant* result) {
    static const char* const settings[] = {
        "Visible",        "Caption",        "DisplayFullScreen", "EditDirectlyInCell",
        "ReferenceStyle", "ScreenUpdating", "DisplayFormulaBar", "DisplayStatusBar"};
    for (const char* name : settings) {
        if (!is(member, name)) continue;
        if (kind == InvokeKind::Get) {
            if (result) *result = properties_.value(QString::fromLatin1(name));
            return true;
        }
        if (kind == InvokeKind::Put && args.size() == 1) {
            properties_.insert(QString::fromLatin1(name), args.front());
            return true;
        }
        return false;
    }
    if (kind == InvokeKind::Put || kind == InvokeKind::PutRef) return false;

    if (is(member, "Workbooks")) {
        if (result) *result = as_variant(std::make_shared<WorkbooksObject>(shared_from_this()));
        return true;
    }
    // `Cells` without arguments returns the whole-sheet range itself; `Cells(r, c)` and
    // `Range(...)` are forwarded to it under the same name.
    if (is(member, "Cells") || is(member, "Range")) {
        DispatchPtr cells = active_cells();
        if (!cells) return false; // no workbook yet
        if (args.isEmpty() && is(member, "Cells")) {
            if (result) *result = as_variant(cells);
            return true;
        }
        return cells->invoke(member, kind, args, result);
    }
    if (is(member, "Quit") && kind == InvokeKind::Method) {
        // Only the flag changes: the books stay and `present` still writes them.
        quit_ = true; // no longer found by attach_running
        return true;
    }
    return false;
}

// Books already presented are skipped, so calling again writes only books added since. A book is
// marked presented right after its file is written and before it is opened, so a failing opener
// does not make a later call write it twice. The first failure stops the loop and leaves the later
// books for another call; cut cells collect across books.
bool ApplicationObject::present(const QString& title, QString* error, QStringList* cut_cells) {
    const Registry& reg = registry();
    const QString folder =
        reg.export_folder.isEmpty() ? default_export_folder() : reg.export_folder;
    for (auto& book : books_) {
        if (book->presented) continue;
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("无法建立文件夹 ") + QDir::toNativeSeparators(folder);
            return false;
        }
        // Two books written in the same second get the same stem; the second gets " (2)" because
        // the first file exists by then.
        const QString path = unused_export_path(folder, title, QDateTime::currentDateTime());
        if (!write_book_xlsx(*book, path, error, cut_cells)) {
            QFile::remove(path); // no half-written workbook stays behind
            return false;
        }
        book->presented = true;
        last_path_ = path;
        const auto opener = reg.opener;
        if (!opener || !opener->open(path, error)) return false;
    }
    return true;
}

// A range object must be on the same sheet and gives its absolute area. Text is read relative to
// this range: inside a range starting at C3, "A1" becomes C3 and "B2" becomes D4, and the result
// must pass `is_valid_area`.
bool RangeObject::corner_area(const QVariant& v, CellArea* out) const {
    if (v.canConvert<DispatchPtr>()) {
        const auto other = std::dynamic_pointer_cast<RangeObject>(v.value<DispatchPtr>());
        if (!other || other->sheet_ != sheet_) return false;
        *out = other->area_;
        return true;
    }
    const auto range = parse_cell_range(v.toString());
    if (!range) return false;
    // Addresses inside a range count from its top-left cell, as in Excel.
    const int dr = area_.first_row - 1, dc = area_.first_column - 1;
    *out = CellArea{range->first.row + dr, range->first.column + dc, range->last.row + dr,
                    range->last.column + dc};
    return is_valid_area(*out);
}

bool RangeObject::invoke(const QString& member, InvokeKind kind, const QVariantList& args,
                         QVariant* result) {
    const bool put = kind == InvokeKind::Put || kind == InvokeKind::PutRef;
    if (is(member, "NumberFormat")) {
        if (put) {
            if (args.size() != 1 || !args.front().canConvert<QString>()) return false;
            sheet_->set_number_format(area_, args.front().toString());
            return true;
        }
        // Reading the format or the value of a range of several cells reports its top-left cell
        // only.
        if (result) *result = sheet_->number_format(area_.first_row, area_.first_column);
        return true;
    }
    if (is(member, "Value") || is(member, "Value2")) {
        // Fails with a wrong argument count or when the sheet refuses an area too large to hold.
        if (put) return args.size() == 1 && sheet_->set_value(area_, args.front());
        if (result) *result = sheet_->value(area_.first_row, area_.first_column);
        return true;
    }
    // Only `NumberFormat` and `Value`/`Value2` can be set.
    if (put) return false;

    if (is(member, "Range")) {
        if (args.isEmpty() || args.size() > 2) return false;
        CellArea a, b;
        if (!corner_area(args[0], &a)) return false;
        if (args.size() == 2) {
            if (!corner_area(args[1], &b)) return false;
            // Two corners give the smallest rectangle holding both: ("C5", "A2") gives A2:C5,
            // ("A1:B2", "D4") gives A1:D4.
            a = CellArea{qMin(a.first_row, b.first_row), qMin(a.first_column, b.first_column),
                         qMax(a.last_row, b.last_row), qMax(a.last_column, b.last_column)};
        }
        if (result) *result = as_variant(make(a));
        return true;
    }
    if (is(member, "Cells")) {
        if (args.isEmpty()) {
            if (result) *result = as_variant(make(area_));
            return true;
        }
        // Row and column count from this range's top-left, and the column may also be letters (0
        // from `column_number` means unreadable). In a range from B2, `Cells(1, 1)` is B2 and
        // `Cells(2, "C")` is row 3, column 2 + 3 - 1 = 4, that is D3.
        if (args.size() != 2) return false;
        bool ok = false;
        const int row = args[0].toInt(&ok);
        if (!ok) return false;
        int column = args[1].toInt(&ok);
        if (!ok) {
            column = column_number(args[1].toString());
            if (column == 0) return false;
        }
        const CellArea a{area_.first_row + row - 1, area_.first_column + column - 1,
                         area_.first_row + row - 1, area_.first_column + column - 1};
        if (!is_valid_area(a)) return false;
        if (result) *result = as_variant(make(a));
        return true;
    }
    // Absolute form: "$B$2" for one cell, "$A$1:$C$5" for more.
    if (is(member, "Address")) {
        auto corner = [](int row, int column) {
            return QStringLiteral("$%1$%2").arg(column_letters(column)).arg(row);
        };
        QString s = corner(area_.first_row, area_.first_column);
        if (area_.cell_count() > 1)
            s += QLatin1Char(':') + corner(area_.last_row, area_.last_column);
        if (result) *result = s;
        return true;
    }
    if (is(member, "PasteSpecial") && kind == InvokeKind::Method) {
        // This server has no clipboard: the cells come with the call.
        if (args.isEmpty() || !args.front().canConvert<PasteBlockPtr>()) return false;
        // The block's own size decides the cells written, from this range's top-left; arguments
        // after the first are not read.
        const PasteBlockPtr block = args.front().value<PasteBlockPtr>();
        return block && sheet_->paste(area_.first_row, area_.first_column, *block);
    }
    return false;
}

// Null when no opener is registered or it finds no application for .xlsx files.
DispatchPtr create_instance() {
    Registry& reg = registry();
    if (!reg.opener || !reg.opener->available()) return {};
    auto app = std::make_shared<ApplicationObject>();
    // Forget instances that are gone before remembering the new one.
    std::erase_if(reg.instances, [](const auto& w) { return w.expired(); });
    reg.instances.push_back(app);
    return app;
}

DispatchPtr running_instance() {
    auto& instances = registry().instances;
    // Newest first, skipping applications that are gone or have quit.
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        if (auto app = it->lock(); app && !app->has_quit()) return app;
    return {};
}

} // namespace

void register_excel_server(std::shared_ptr<SpreadsheetOpener> opener, QString export_folder) {
    Registry& reg = registry();
    reg.opener = std::move(opener);
    reg.export_folder = std::move(export_folder);
    reg.registered = true;
    // Both lookups go to the automation layer under the ProgId; a second registration replaces the
    // opener and folder.
    AutomationObject::register_server(QString::fromLatin1(kExcelProgId), create_instance,
                                      running_instance);
}

void ensure_excel_server_registered() {
    // Leaves an earlier registration, such as one with a custom opener, in place.
    if (!registry().registered) register_excel_server(desktop_spreadsheet_opener());
}

namespace {

// Excel cells hold at most 32,767 characters; longer texts went in cut.
QString cut_cells_notice(const QStringList& cells) {
    // At most five cells are named, joined by "、", with " 等" after them when there are more: 7
    // cells give the count 7, five names and " 等".
    if (cells.isEmpty()) return {};
    constexpr int kListed = 5;
    QString text = QStringLiteral("工作簿已导出，但有 %1 个单元格的文字超过 Excel 单元格的上限"
                                  "（32767 个字符），只保留了前 32767 个字符：")
                       .arg(cells.size());
    text += cells.mid(0, kListed).join(QStringLiteral("、"));
    if (cells.size() > kListed) text += QStringLiteral(" 等");
    return text;
}

} // namespace

bool present_new_workbooks(const AutomationObject& app, const QString& title, QString* error,
                           QString* notice) {
    // An object of another server counts as presented. The notice is built even after a failure,
    // so cells cut in books written before it are still reported.
    const auto ours = std::dynamic_pointer_cast<ApplicationObject>(app.dispatch());
    QStringList cut_cells;
    const bool presented = !ours || ours->present(title, error, &cut_cells);
    if (notice) *notice = cut_cells_notice(cut_cells);
    return presented;
}

QString last_presented_workbook(const AutomationObject& app) {
    const auto ours = std::dynamic_pointer_cast<ApplicationObject>(app.dispatch());
    return ours ? ours->last_path() : QString();
}

} // namespace vx
