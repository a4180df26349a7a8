#pragma once
// What a write session holds between statements: the database as opened, its catalog, the
// tables staged by this session and the tables it dropped. The statements change only
// this; commit writes it.

#include "services/jet/write/commit_writer.h"
#include "services/jet/write/database_edit.h"
#include "services/jet/write/jet_writer.h"
#include "services/jet/write/staged_table.h"
#include "services/jet/write/statement.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vx::jet {

using namespace vx::jet::write;

// Fills `e` (when given) and returns false, so a failed check reads `return set_error(...)`.
bool set_error(ExecError* e, ExecErrorKind kind, const QString& message);

struct WriteSession::State {
    QString path;
    QByteArray original;
    std::vector<CatalogObject> objects; // as on disk
    QStringList related;
    QString refusal;                 // why this file cannot be changed, if it cannot
    QString damage;                  // what the check at opening found wrong
    std::set<std::uint32_t> dropped; // on-disk table ids dropped in this session
    std::vector<std::unique_ptr<StagedTable>> staged;
    std::unique_ptr<CommitWriter> writer = std::make_unique<AtomicFileWriter>();

    bool load(const QByteArray& bytes, QString* error);
    // The catalog of the file as `store` holds it.
    void adopt(PageStore& store);
    // After a commit the file is not held: it is read again before the next change.
    bool original_on_disk = false;
    bool load_base(QString* error);
    StagedTable* find_staged(const QByteArray& key) {
        for (auto& t : staged)
            if (t->name_key == key) return t.get();
        return nullptr;
    }
    const CatalogObject* find_object(const QByteArray& key) const {
        for (const CatalogObject& o : objects)
            if (o.parent == write::kTablesContainerId && !dropped.count(o.id) &&
                name_key(o.name) == key)
                return &o;
        return nullptr;
    }

    bool drop(const Statement& s, ExecError* e);
    bool create(const Statement& s, ExecError* e);
    bool add_column(const Statement& s, ExecError* e);
    bool insert(const Statement& s, ExecError* e);
    // An INSERT in two halves: its table and columns, then one row of values.
    StagedTable* insert_targets(const Statement& s, std::vector<int>* targets, ExecError* e);
    bool insert_values(StagedTable& t, const std::vector<int>& targets,
                       const std::vector<Literal>& values, ExecError* e);

    // The export sends one INSERT per row, each starting with the same table and columns:
    // that part is read and resolved once, and a later statement that starts with the same
    // text only has its values read. Any other statement forgets it.
    struct PreparedInsert {
        QString head; // the text up to and including "VALUES("
        StagedTable* table = nullptr;
        std::vector<int> targets;
    };
    std::optional<PreparedInsert> prepared;
    std::vector<Literal> row_values; // reused from row to row
    bool update(const Statement& s, ExecError* e);
    StagedTable* target(const QString& name, ExecError* e);
    bool convert(const StagedColumn& c, const Literal& v, Value* out, ExecError* e) const;
    bool row_fits(const StagedTable& t, const std::vector<Value>& row, ExecError* e) const;
};

} // namespace vx::jet
