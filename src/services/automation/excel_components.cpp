/*
 * Runs the two Excel components in-process over the workbook engine. `ExcelApplication::start`
 * makes a shared `Instance` that lists every `OpenBook`, and each `ExcelWorkbook` holds that
 * instance, its own current book and a 0-based current sheet. `attach` adds a blank one-sheet
 * workbook, and `open_file` adds a file read only as far as its header rows; either becomes the
 * current book with its first sheet current. Reads go through `Impl::workbook` and
 * `current_sheet`, which give null once `quit` or `close_all` has marked the book closed, so later
 * calls return empty values. `cell_text` reads only the start address and loads a whole sheet the
 * first time a row below the header is asked for.
 */
#include "excel_components.h"

#include "services/common/cell_address.h"

#include "services/workbook/workbook.h"

#include <map>
#include <vector>

namespace vx {

// One workbook the instance holds open. Closing it (close_all, quit) lets go of its
// contents while components that held it see that it is gone.
//
// Opening reads the sheet list and each sheet's header row, which is all the import
// wizard asks for; a cell below row 1 reads its sheet whole then, once.
struct OpenBook {
    std::unique_ptr<wb::Workbook> book;
    QString path;
    QString password; // of an encrypted workbook, to read its sheets whole; never shown
    std::map<int, std::unique_ptr<wb::Workbook>> whole_sheets; // by 0-based sheet
    bool closed = false;

    // `row` is 0-based here. Row 0, a sheet read whole already, or the pathless blank book from
    // `attach` use the outline. Otherwise the file is read again for this one sheet with the kept
    // password and cached, so A2 (row 1) costs one read and later rows none. When that read fails
    // or lacks the sheet, the outline is returned instead.
    const wb::Sheet* sheet_for_row(int index, int row) {
        const wb::Sheet& outline = book->sheet(index);
        if (row < 1 || outline.complete() || path.isEmpty()) return &outline;
        auto it = whole_sheets.find(index);
        if (it == whole_sheets.end()) {
            auto w = wb::Workbook::open(path, nullptr, nullptr, {-1, index, password});
            if (!w || index >= w->sheet_count()) return &outline;
            it = whole_sheets.emplace(index, std::move(w)).first;
        }
        return &it->second->sheet(index);
    }
};

struct ExcelApplication::Instance {
    bool running = true;
    bool visible = false;
    std::vector<std::shared_ptr<OpenBook>> books;

    // Each book is marked closed before its data goes because `ExcelWorkbook` objects still share
    // the `OpenBook`; the flag makes their `workbook()` return null rather than reach released
    // contents.
    void close_books() {
        for (auto& b : books) {
            b->closed = true;
            b->book.reset();
            b->whole_sheets.clear();
        }
        books.clear();
    }
};

ExcelApplication::ExcelApplication() = default;
ExcelApplication::~ExcelApplication() = default;

// Workbooks attached to an earlier instance keep their own reference to it, so they keep their
// books after this one is replaced.
bool ExcelApplication::start() {
    instance_ = std::make_shared<Instance>();
    return true;
}

void ExcelApplication::set_visible(bool visible) {
    // An import has nothing to show; the flag is only kept.
    if (instance_) instance_->visible = visible;
}

void ExcelApplication::quit() {
    if (!instance_) return;
    instance_->close_books();
    instance_->running = false;
}

// Only drops this reference: no book is closed, and attached workbooks keep the instance alive.
void ExcelApplication::release() {
    instance_.reset();
}

bool ExcelApplication::is_running() const {
    return instance_ && instance_->running;
}

struct ExcelWorkbook::Impl {
    std::shared_ptr<ExcelApplication::Instance> app;
    std::shared_ptr<OpenBook> book;
    int sheet = -1; // 0-based current sheet
    QString range_start;
    QString range_end;
    QString last_error;
    wb::OpenError last_open_error = wb::OpenError::None;

    // Null without a book, after the book was closed, or after its data was released.
    const wb::Workbook* workbook() const {
        return book && !book->closed && book->book ? book->book.get() : nullptr;
    }
    const wb::Sheet* current_sheet() const {
        const wb::Workbook* w = workbook();
        return w && sheet >= 0 && sheet < w->sheet_count() ? &w->sheet(sheet) : nullptr;
    }
    // Listing the book in the instance lets `close_all` and `quit` reach it. `app` must be set:
    // `attach` sets it, and `open_file` checks it first. A workbook without sheets leaves no sheet
    // current (-1).
    void hold(std::unique_ptr<wb::Workbook> w, const QString& path = {},
              const QString& password = {}) {
        auto b = std::make_shared<OpenBook>();
        b->book = std::move(w);
        b->path = path;
        b->password = password;
        app->books.push_back(b);
        book = std::move(b);
        sheet = book->book->sheet_count() > 0 ? 0 : -1;
    }
};

ExcelWorkbook::ExcelWorkbook() : d(std::make_unique<Impl>()) {}
ExcelWorkbook::~ExcelWorkbook() = default;

bool ExcelWorkbook::attach(const ExcelApplication& app) {
    // Released first, so a failed attach leaves this object attached to nothing.
    release();
    if (!app.is_running()) return false;
    d->app = app.instance();
    // Like a new workbook in Excel: one empty sheet.
    auto blank = std::make_unique<wb::Workbook>();
    blank->add_sheet(QStringLiteral("Sheet1"));
    d->hold(std::move(blank));
    return true;
}

bool ExcelWorkbook::open_file(const QString& path, const QString& password) {
    // Reset at the start so `needs_password` and `password_rejected` describe only this call,
    // including a call refused for want of a running instance.
    d->last_open_error = wb::OpenError::None;
    if (!d->app || !d->app->running) {
        d->last_error = QStringLiteral("没有启动的 Excel");
        return false;
    }
    wb::OpenError error = wb::OpenError::None;
    QString detail;
    std::unique_ptr<wb::Workbook> w = wb::Workbook::open(path, &error, &detail, {1, -1, password});
    d->last_open_error = error;
    if (!w) {
        // Reading failures keep this object's own wording.
        d->last_error = error == wb::OpenError::Io || error == wb::OpenError::None
                            ? QStringLiteral("无法读取工作簿")
                            : wb::open_error_text(error);
        return false;
    }
    d->hold(std::move(w), path, password);
    d->last_error.clear();
    return true;
}

bool ExcelWorkbook::needs_password() const {
    return d->last_open_error == wb::OpenError::PasswordNeeded;
}

bool ExcelWorkbook::password_rejected() const {
    return d->last_open_error == wb::OpenError::WrongPassword;
}

void ExcelWorkbook::activate() {}
void ExcelWorkbook::activate_sheet() {}

void ExcelWorkbook::close_all() {
    // Closes every book of the instance, including those added through other `ExcelWorkbook`
    // objects.
    if (d->app) d->app->close_books();
    d->book.reset();
    d->sheet = -1;
}

void ExcelWorkbook::release() {
    d->app.reset();
    d->book.reset();
    d->sheet = -1;
    d->range_start.clear();
    d->range_end.clear();
}

void ExcelWorkbook::set_sheet_index(int n) {
    const wb::Workbook* w = d->workbook();
    // Out-of-range numbers are ignored and keep the current sheet: with 3 sheets, 3 selects index
    // 2 and 4 changes nothing.
    if (w && n >= 1 && n <= w->sheet_count()) d->sheet = n - 1;
}

int ExcelWorkbook::sheet_count() const {
    const wb::Workbook* w = d->workbook();
    return w ? w->sheet_count() : 0;
}

QString ExcelWorkbook::sheet_name() const {
    const wb::Sheet* s = d->current_sheet();
    return s ? s->name() : QString();
}

void ExcelWorkbook::set_range_start(const QString& address) {
    d->range_start = address;
}
void ExcelWorkbook::set_range_end(const QString& address) {
    d->range_end = address;
}

// "B5" gives first row 5, column 2, read as 0-based (4, 1). The current-sheet check comes first,
// so `d->book` is set when it is used.
QString ExcelWorkbook::cell_text() const {
    const auto range = parse_cell_range(d->range_start);
    if (!d->current_sheet() || !range) return {};
    const int row = range->first.row - 1;
    const wb::Sheet* s = d->book->sheet_for_row(d->sheet, row);
    return s->display_text(row, range->first.column - 1);
}

QString ExcelWorkbook::last_error() const {
    return d->last_error;
}

} // namespace vx
