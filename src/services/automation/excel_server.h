#pragma once
// The program's built-in "Excel.Application" automation server. It builds workbooks in
// memory through the members an export calls (Workbooks.Add, Cells, Range, NumberFormat,
// Value, PasteSpecial), and when the export is done writes each new workbook to a new
// .xlsx file in the export folder and opens it in the desktop's spreadsheet application.

#include "services/automation/automation_object.h"

#include <memory>

namespace vx {

class SpreadsheetOpener;

inline const char* const kExcelProgId = "Excel.Application";

// Registers the server with this opener, replacing an earlier registration. `create`
// fails while the opener finds no application for .xlsx files. Workbooks are written to
// `export_folder`, by default default_export_folder().
void register_excel_server(std::shared_ptr<SpreadsheetOpener> opener,
                           QString export_folder = QString());
// Registers the server with the desktop's opener unless it is registered already.
void ensure_excel_server_registered();

// Writes the workbooks of `app` that have not been handed over yet, each to a new file
// named after `title` (unused_export_path), and opens them. On failure `error` says why.
// `notice` gets what the user should still be told of a workbook written (cells whose text
// was cut to fit), empty when nothing. Does nothing for an object that is not of this
// server.
bool present_new_workbooks(const AutomationObject& app, const QString& title, QString* error,
                           QString* notice = nullptr);

// Where the last presented workbook was written (empty before the first).
QString last_presented_workbook(const AutomationObject& app);

} // namespace vx
