#pragma once
// A data source whose tables are already in memory: for tests and benchmarks of the query
// layer without a file.

#include "data_source.h"

#include <QHash>

namespace vx::odbc {

class MemorySource : public DataSource {
public:
    void add(const QString& name, RowTable table) {
        names_ << name;
        tables_.insert(name.toLower(), std::make_shared<const RowTable>(std::move(table)));
    }

    std::shared_ptr<const TableRows> load(const QString& table, QString* error) override {
        auto t = tables_.value(table.toLower());
        if (!t) *error = QStringLiteral("没有表 [%1]").arg(table);
        return t;
    }
    QStringList table_names() const override { return names_; }

private:
    QStringList names_;
    QHash<QString, std::shared_ptr<const RowTable>> tables_;
};

} // namespace vx::odbc
