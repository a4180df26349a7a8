#pragma once
// The main window's two Excel components, over the workbook engine: no outside process
// runs. `ExcelApplication` stands for one running instance; `ExcelWorkbook` for the
// workbooks it holds, a current sheet, two addresses and a range.

#include <QString>

#include <memory>

namespace vx {

class ExcelApplication {
public:
    ExcelApplication();
    ~ExcelApplication();
    bool start(); // a new instance replaces what it held; true when running
    void set_visible(bool visible);
    void quit();
    void release();
    bool is_running() const;

    struct Instance;
    std::shared_ptr<Instance> instance() const { return instance_; }

private:
    std::shared_ptr<Instance> instance_;
};

class ExcelWorkbook {
public:
    ExcelWorkbook();
    ~ExcelWorkbook();
    bool attach(const ExcelApplication& app); // releases first; adds a blank workbook
    // `password` opens an encrypted workbook, like the Password argument of Excel's
    // Workbooks.Open; without one only the password Excel gives write-protected
    // workbooks is tried.
    bool open_file(const QString& path, const QString& password = {});
    void activate();
    void activate_sheet();
    void close_all();
    void release();

    void set_sheet_index(int n); // 1-based; makes sheet n current
    int sheet_count() const;
    QString sheet_name() const; // of the current sheet
    void set_range_start(const QString& address);
    void set_range_end(const QString& address);
    // The start cell's value as Excel shows it in the General format; empty without a
    // sheet or start address.
    QString cell_text() const;
    // Why the last open_file failed, for a message.
    QString last_error() const;
    // The last open_file failed for want of a password (none given), or for a wrong one.
    bool needs_password() const;
    bool password_rejected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vx
