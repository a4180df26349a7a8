// libFuzzer target: any bytes as a database file. The consistency check must finish, and
// where the catalog opens for writing, adding and dropping a table must keep to the file's
// bounds and leave a file the check can read again.

#include "services/jet/write/consistency_check.h"
#include "services/jet/write/database_edit.h"
#include "services/jet/write/row_keys.h"

#include <cstddef>
#include <cstdint>

using namespace vx::jet;
using namespace vx::jet::write;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22)) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    check_database(file);
    check_before_change(file);

    PageStore store;
    QString error;
    if (!store.load(file, &error)) return 0;
    DatabaseEdit edit(&store);
    if (!edit.open(&error)) return 0;
    for (const CatalogObject& o : std::vector<CatalogObject>(edit.objects()))
        if (o.is_table() && !o.is_system() && o.parent == kTablesContainerId) {
            edit.drop_table(o, &error);
            break;
        }
    NewTable t;
    t.name = QStringLiteral("fuzz");
    ColumnDef key;
    key.name = QStringLiteral("k");
    key.type = vx::jet::kText;
    key.length = 20;
    key.flags = 0x02;
    key.set_misc_word(kGeneralLegacySortOrder);
    t.def.columns.push_back(key);
    t.def.max_columns = 1;
    layout_columns(t.def);
    RealIndexDef unique;
    unique.columns = {{0, true}};
    unique.flags = 0x89;
    t.def.real_indexes.push_back(unique);
    LogicalIndexDef logical;
    logical.name = QStringLiteral("k");
    t.def.logical_indexes.push_back(logical);
    t.rows = {{vx::Value::text(QStringLiteral("a"))}, {vx::Value::text(QStringLiteral("b"))}};
    if (edit.add_table(t, 45000.0, &error) && edit.finish(&error))
        check_database(store.serialize());
    return 0;
}
