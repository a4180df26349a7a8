#pragma once
// A workspace like the one the main window lends its buttons, for tests and benchmarks that
// drive a procedure without a window: the working table (no grid shows it), a recorded
// progress, the shared state, scripted dialogs, both connections, the Excel and ADO
// components, and a program folder of its own.

#include "services/automation/automation_object.h"
#include "services/automation/excel_components.h"
#include "services/odbc/db_connection.h"
#include "state/app_state.h"
#include "state/workspace.h"
#include "support/recording_progress.h"
#include "support/scripted_prompter.h"
#include "table/grid_table.h"

#include <QTemporaryDir>

namespace vx::test {

struct WorkspaceHarness {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    AppState state;
    GridTable table;
    RecordingProgress progress;
    DbConnection loader_db;
    DbConnection export_db;
    ExcelApplication excel_app;
    ExcelWorkbook excel_book;
    AutomationObject ado_connection;
    AutomationObject ado_recordset;
    AutomationObject export_spreadsheet;
    Workspace ws;

    // With `connections_prompt` the two connections report through the scripted dialogs,
    // as the main window's do; without it they stay silent.
    explicit WorkspaceHarness(bool connections_prompt = false)
        : loader_db(connections_prompt ? &prompter : nullptr),
          export_db(connections_prompt ? &prompter : nullptr) {
        ws.table = &table;
        ws.progress = &progress;
        ws.state = &state;
        ws.prompter = &prompter;
        ws.loader_db = &loader_db;
        ws.export_db = &export_db;
        ws.excel_app = &excel_app;
        ws.excel_book = &excel_book;
        ws.ado_connection = &ado_connection;
        ws.ado_recordset = &ado_recordset;
        ws.export_spreadsheet = &export_spreadsheet;
        ws.program_dir = dir.path();
        ws.open_dir = dir.path();
        ws.temp_mdb_dir = dir.path();
    }
};

} // namespace vx::test
