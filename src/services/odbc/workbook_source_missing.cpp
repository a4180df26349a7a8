// Built when the workbook engine is not in the tree: workbooks cannot be opened.
#include "data_source.h"

namespace vx::odbc {

std::unique_ptr<DataSource> open_workbook_source(const QString&, QString* error) {
    *error = QStringLiteral("本程序没有带 Excel 工作簿的读取模块");
    return nullptr;
}

}  // namespace vx::odbc
