#include "data_source.h"

#include "services/workbook/workbook.h"

#include <algorithm>

namespace vx::odbc {

namespace {

// The records of a sheet, read where the workbook keeps its cells: the sheet's first row
// names the columns (as the cells show in the General format), the rows below are the
// records, and every cell keeps its own type. The workbook is kept alive with the rows.
class SheetRows final : public TableRows {
public:
    SheetRows(std::shared_ptr<const wb::Workbook> book, int index)
        : book_(std::move(book)), sheet_(book_->sheet(index)) {
        const int columns = sheet_.column_count();
        QStringList header;
        for (int c = 0; c < columns; ++c)
            header << (sheet_.row_count() > 0 ? sheet_.display_text(0, c) : QString());
        column_names = unique_column_names(header);
        numeric_text.assign(static_cast<size_t>(columns), false);
    }

    qsizetype row_count() const override { return std::max(sheet_.row_count() - 1, 0); }
    Value value(qsizetype row, int column) const override {
        return inside(row, column) ? sheet_.cell(static_cast<int>(row) + 1, column) : Value();
    }
    ValueRef value_ref(qsizetype row, int column) const override {
        return inside(row, column) ? sheet_.cell_ref(static_cast<int>(row) + 1, column)
                                   : ValueRef();
    }

private:
    bool inside(qsizetype row, int column) const {
        return row >= 0 && row < row_count() && column >= 0 && column < column_count();
    }

    std::shared_ptr<const wb::Workbook> book_;
    const wb::Sheet& sheet_;
};

// Opening lists the sheets; a sheet's cells are read when a query names it, and are kept
// for as long as its rows are in use.
class WorkbookSource : public DataSource {
public:
    WorkbookSource(QString path, QString password, std::unique_ptr<wb::Workbook> outline)
        : path_(std::move(path)), password_(std::move(password)), book_(std::move(outline)) {}

    std::shared_ptr<const TableRows> load(const QString& table, QString* error) override {
        QString name = table;
        // Sheet names with blanks are also spelled quoted: 'My Sheet$'.
        if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
            name = name.mid(1, name.size() - 2);
        // A sheet is named with a trailing "$"; without it the name would be a named range.
        if (!name.endsWith(u'$')) {
            *error = QStringLiteral("找不到表 [%1]：工作表名后应有 $").arg(table);
            return nullptr;
        }
        const QString sheet = name.chopped(1);
        const int index = book_->find_sheet(sheet);
        if (index < 0) {
            *error = QStringLiteral("工作簿中没有工作表 [%1]").arg(sheet);
            return nullptr;
        }
        wb::OpenError e = wb::OpenError::None;
        QString detail;
        std::shared_ptr<const wb::Workbook> whole =
            wb::Workbook::open(path_, &e, &detail, {-1, index, password_});
        if (!whole || index >= whole->sheet_count()) {
            *error = whole ? QStringLiteral("工作簿已改变，找不到工作表 [%1]").arg(sheet)
                           : wb::open_error_text(e);
            return nullptr;
        }
        return std::make_shared<SheetRows>(std::move(whole), index);
    }

    QStringList table_names() const override {
        QStringList names;
        for (int i = 0; i < book_->sheet_count(); ++i)
            names << book_->sheet(i).name() + u'$';
        return names;
    }

private:
    QString path_;
    QString password_; // of an encrypted workbook, for reading its sheets; never shown
    std::unique_ptr<wb::Workbook> book_; // the sheet list, without cells
};

} // namespace

std::unique_ptr<DataSource> open_workbook_source(const QString& path, const QString& password,
                                                 bool* password_rejected, QString* error) {
    wb::OpenError e = wb::OpenError::None;
    QString detail;
    std::unique_ptr<wb::Workbook> book = wb::Workbook::open(path, &e, &detail, {0, -1, password});
    *password_rejected = e == wb::OpenError::PasswordNeeded || e == wb::OpenError::WrongPassword;
    if (!book) {
        *error = wb::open_error_text(e);
        return nullptr;
    }
    return std::make_unique<WorkbookSource>(path, password, std::move(book));
}

} // namespace vx::odbc
