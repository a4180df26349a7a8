#pragma once
// What the main window lends to the procedures its buttons start: the working table and
// its grid, the progress bar, the shared state, the dialogs and the data components it
// owns.

#include <QString>

class QWidget;

namespace vx {

class GridTable;
class TableGrid;
class Progress;
struct AppState;
class Prompter;
class DbConnection;
class ExcelApplication;
class ExcelWorkbook;
class AutomationObject;

struct Workspace {
    QWidget* main_window = nullptr; // owner of modal windows
    GridTable* table = nullptr;     // what 高级表格1 holds
    TableGrid* grid = nullptr;      // 高级表格1 itself; absent where no window shows the table
    Progress* progress = nullptr;   // shown on 进度条1
    AppState* state = nullptr;
    Prompter* prompter = nullptr;      // message, input and file dialogs (通用对话框_公用)
    DbConnection* loader_db = nullptr; // 外部数据库1
    DbConnection* export_db = nullptr; // 外部数据库2
    ExcelApplication* excel_app = nullptr;          // Excel程序1
    ExcelWorkbook* excel_book = nullptr;            // Excel工作簿1
    AutomationObject* ado_connection = nullptr;     // 数据库连接1
    AutomationObject* ado_recordset = nullptr;      // 记录集1
    AutomationObject* export_spreadsheet = nullptr; // the last export's spreadsheet, left open
    QString program_dir;  // the executable's folder, no trailing separator
    QString temp_mdb_dir; // the folder of temp.mdb (data_directory)
    QString open_dir;     // where the file dialogs start (choose_open_directory)
};

} // namespace vx
