/*
 * By default a source refuses every statement, and commit succeeds because there is nothing to
 * write.
 */
#include "data_source.h"

namespace vx::odbc {

bool DataSource::execute(const QString&, QString* error) {
    *error = QStringLiteral("该数据源是只读的，不能执行修改语句");
    return false;
}

bool DataSource::commit(QString*) {
    return true;
}

} // namespace vx::odbc
