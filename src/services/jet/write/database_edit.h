#pragma once
// Structural changes to a database held in a PageStore: dropping a table, adding a new
// table with its rows and unique indexes, and keeping the catalog (MSysObjects, MSysACEs)
// and its indexes exactly right afterwards.

#include "services/common/value.h"
#include "services/jet/catalog.h"
#include "services/jet/write/page_store.h"
#include "services/jet/write/table_access.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vx::jet::write {

using vx::jet::kTablesContainerId;

struct CatalogObject {
    std::uint32_t page = 0; // where its MSysObjects row is
    int slot = 0;
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    QString name;
    int type = 0;
    std::uint32_t flags = 0;

    bool is_table() const { return type == kObjectTable; }
    bool is_system() const;
    std::uint32_t tdef_page() const { return id & 0x00FFFFFF; }
};

struct NewTable {
    QString name;
    TableDef def; // columns laid out; indexes listed with their columns and flags only
    int row_count = 0;
    // Row r as stored, and its key in index i of def.real_indexes (NULL included).
    std::function<QByteArrayView(int r)> row;
    std::function<QByteArrayView(size_t index, int r)> key;
};

class DatabaseEdit {
public:
    explicit DatabaseEdit(PageStore* store) : store_(store) {}

    // Reads the catalog. Fails when the file cannot be changed safely (damaged catalog,
    // text sort order other than General).
    bool open(QString* error);
    const std::vector<CatalogObject>& objects() const { return objects_; }
    // Table names that relationships refer to.
    const QStringList& related_tables() const { return related_; }

    bool drop_table(const CatalogObject& table, QString* error);
    bool add_table(const NewTable& table, double now, QString* error);
    // Rebuilds the catalog indexes and row counts; call once after the changes.
    bool finish(QString* error);

private:
    // The phases of open: the MSysObjects definition checked, its rows listed, the
    // permissions new objects inherit read from MSysACEs, relationships read.
    bool open_objects_table(QString* error);
    bool scan_objects(QString* error);
    bool scan_aces(QString* error);
    void list_related_tables(QString* error);
    bool insert_catalog_row(StoredTable& table, const std::vector<Value>& values, QString* error);
    bool rebuild_index(StoredTable& table, size_t which, QString* error);
    void write_counts(const StoredTable& table);
    void release_table_pages(const StoredTable& table);

    PageStore* store_;
    StoredTable objects_table_;
    StoredTable aces_table_;
    std::vector<CatalogObject> objects_;
    QStringList related_;
    QByteArray new_object_owner_;
    std::vector<QByteArray> new_object_sids_;
    // Rows added minus rows deleted, per catalog table: the stored counts move by these,
    // since Access's own counts are not always the number of live rows.
    int objects_delta_ = 0;
    int aces_delta_ = 0;
};

} // namespace vx::jet::write
