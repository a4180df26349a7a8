// Opening a database for change: the catalog tables are read and checked, and the
// objects, the owner and permissions new objects get, and the related tables are listed.

#include "services/jet/write/database_edit.h"

#include "services/jet/write/catalog_rows.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"

#include <algorithm>

namespace vx::jet::write {

bool CatalogObject::is_system() const {
    // An entry is system when bit 0x80000000 or bit 0x2 is set in its flags, or when its name
    // starts with MSys in any case.
    return (flags & 0x80000002u) != 0 ||
           name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
}

namespace {

// The catalog row of the system table `name`, or null.
const CatalogObject* find_system_table(const std::vector<CatalogObject>& objects,
                                       const char* name) {
    // Scanning continues after a match, so with duplicate names the last matching row wins.
    const CatalogObject* found = nullptr;
    for (const CatalogObject& o : objects)
        if (o.parent == kTablesContainerId && o.is_table() &&
            o.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            found = &o;
    return found;
}

} // namespace

bool DatabaseEdit::open(QString* error) {
    // Order matters: scan_objects needs the MSysObjects definition loaded here, and scan_aces
    // finds MSysACEs among the objects it lists. Listing related tables cannot fail the open,
    // though it may still leave a message in `error`.
    if (!open_objects_table(error) || !scan_objects(error) || !scan_aces(error)) return false;
    list_related_tables(error);
    return true;
}

bool DatabaseEdit::open_objects_table(QString* error) {
    if (!load_table(*store_, kCatalogPage, &objects_table_, error)) return false;
    const TableDef& od = objects_table_.def;
    const int id_col = column_number(od, "Id");
    const int parent_col = column_number(od, "ParentId");
    const int name_col = column_number(od, "Name");
    const int type_col = column_number(od, "Type");
    // All four columns are needed to list objects. At least one real index must exist, because
    // finish rebuilds the catalog's indexes.
    if (id_col < 0 || parent_col < 0 || name_col < 0 || type_col < 0 || od.real_indexes.empty()) {
        *error = QStringLiteral("系统表 MSysObjects 的结构不完整，数据库可能已损坏");
        return false;
    }
    // The Name column's misc word carries the sort order; the message splits it into the low 16
    // bits, the next 8 bits and the top 8 bits.
    const std::uint32_t sort_order = od.column_by_number(name_col)->misc_word();
    if (sort_order != kGeneralLegacySortOrder) {
        *error = QStringLiteral("数据库的文本排序次序不是“常规”（区域 %1，排序 %2，版本 %3），"
                                "写入会使它的索引出错，因此不能修改；读取不受影响")
                     .arg(sort_order & 0xFFFF)
                     .arg((sort_order >> 16) & 0xFF)
                     .arg(sort_order >> 24);
        return false;
    }
    // finish rebuilds every MSysObjects index, so each must be one whose keys this code can build.
    for (const RealIndexDef& r : od.real_indexes)
        if (!index_keyable(od, r)) {
            *error = QStringLiteral("系统表 MSysObjects 的索引无法维护，因此不能修改");
            return false;
        }
    return true;
}

bool DatabaseEdit::scan_objects(QString* error) {
    const TableDef& od = objects_table_.def;
    const int id_col = column_number(od, "Id");
    const int parent_col = column_number(od, "ParentId");
    const int name_col = column_number(od, "Name");
    const int type_col = column_number(od, "Type");
    // Unlike the four columns checked on opening, Flags and Owner may be absent; at() then returns
    // NULL.
    const int flags_col = column_number(od, "Flags");
    const int owner_col = column_number(od, "Owner");
    objects_.clear();
    QString row_error;
    const bool scanned = scan_rows(
        *store_, objects_table_,
        [&](std::uint32_t page, int slot, const char* bytes, int length) {
            std::vector<Value> v;
            if (!decode_row(od, bytes, length, &v, &row_error)) return false;
            CatalogObject o;
            o.page = page;
            o.slot = slot;
            o.id = std::uint32_t(as_integer(at(v, id_col)));
            o.parent = std::uint32_t(as_integer(at(v, parent_col)));
            o.name =
                at(v, name_col).kind() == Value::Kind::Text ? at(v, name_col).as_text() : QString();
            o.type = int(as_integer(at(v, type_col)));
            o.flags = std::uint32_t(as_integer(at(v, flags_col)));
            // The name match is exact-case. If several MSysDb rows carry an owner, the last one
            // scanned wins.
            if (o.name == QLatin1String("MSysDb") && at(v, owner_col).kind() == Value::Kind::Bytes)
                new_object_owner_ = at(v, owner_col).as_bytes();
            objects_.push_back(o);
            return true;
        },
        error);
    // When scan_rows fails on its own it has already set `error`; a decode failure inside the
    // callback replaces that message with a prefixed one.
    if (!scanned || !row_error.isEmpty()) {
        if (!row_error.isEmpty()) *error = QStringLiteral("MSysObjects 的行无法解码：") + row_error;
        return false;
    }
    return true;
}

bool DatabaseEdit::scan_aces(QString* error) {
    const CatalogObject* aces = find_system_table(objects_, "MSysACEs");
    if (!aces || !load_table(*store_, aces->tdef_page(), &aces_table_, error)) {
        if (!aces) *error = QStringLiteral("找不到系统表 MSysACEs，数据库可能已损坏");
        return false;
    }
    for (const RealIndexDef& r : aces_table_.def.real_indexes)
        if (!index_keyable(aces_table_.def, r)) {
            *error = QStringLiteral("系统表 MSysACEs 的索引无法维护，因此不能修改");
            return false;
        }
    const int object_col = column_number(aces_table_.def, "ObjectId");
    const int sid_col = column_number(aces_table_.def, "SID");
    new_object_sids_.clear();
    QString row_error;
    if (!scan_rows(
            *store_, aces_table_,
            [&](std::uint32_t, int, const char* bytes, int length) {
                std::vector<Value> v;
                if (!decode_row(aces_table_.def, bytes, length, &v, &row_error)) return false;
                // Only ACEs on the tables container supply the SIDs that new objects get. Each
                // distinct SID is kept once, in first-seen order.
                if (std::uint32_t(as_integer(at(v, object_col))) == kTablesContainerId &&
                    at(v, sid_col).kind() == Value::Kind::Bytes) {
                    const QByteArray sid = at(v, sid_col).as_bytes();
                    if (std::find(new_object_sids_.begin(), new_object_sids_.end(), sid) ==
                        new_object_sids_.end())
                        new_object_sids_.push_back(sid);
                }
                return true;
            },
            error) ||
        !row_error.isEmpty()) {
        if (!row_error.isEmpty()) *error = QStringLiteral("MSysACEs 的行无法解码：") + row_error;
        return false;
    }
    return true;
}

// Best effort: a missing MSysRelationships, an unloadable definition or undecodable rows leave
// related_ partial or empty without failing. Both ends of every row are appended, so a table
// repeats once per relationship.
void DatabaseEdit::list_related_tables(QString* error) {
    related_.clear();
    if (const CatalogObject* relationships = find_system_table(objects_, "MSysRelationships")) {
        StoredTable rel;
        if (load_table(*store_, relationships->tdef_page(), &rel, error)) {
            const int from = column_number(rel.def, "szObject");
            const int to = column_number(rel.def, "szReferencedObject");
            scan_rows(
                *store_, rel,
                [&](std::uint32_t, int, const char* bytes, int length) {
                    std::vector<Value> v;
                    QString e;
                    if (decode_row(rel.def, bytes, length, &v, &e))
                        for (int c : {from, to})
                            if (at(v, c).kind() == Value::Kind::Text)
                                related_.append(at(v, c).as_text());
                    return true;
                },
                error);
        }
    }
}

} // namespace vx::jet::write
