// Built when the Access engine is not in the tree: Access files cannot be opened.
#include "data_source.h"

namespace vx::odbc {

std::unique_ptr<DataSource> open_access_source(const QString&, const QString&,
                                               bool* password_rejected, QString* error) {
    *password_rejected = false;
    *error = QStringLiteral("本程序没有带 Access 数据库的读取模块");
    return nullptr;
}

}  // namespace vx::odbc
