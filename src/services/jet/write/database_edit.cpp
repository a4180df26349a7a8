/*
 * Changes the structure of a database held in a page store and keeps its catalog consistent. open
 * loads the MSysObjects definition and checks it. It lists that table's rows as CatalogObject
 * entries, collects the SIDs that have MSysACEs rows on the tables container, and reads the table
 * names that MSysRelationships mentions. drop_table and add_table then edit pages and catalog rows
 * directly. They only count catalog row changes in objects_delta_ and aces_delta_. finish must run
 * once after all changes: it applies those counts and rebuilds every catalog index from the live
 * rows, so until then the catalog indexes do not match the catalog rows.
 */
#include "services/jet/write/database_edit.h"

#include "services/jet/write/index_pages.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"

#include <algorithm>
#include <set>

namespace vx::jet::write {

namespace {

// Access mask written into the ACM column of each MSysACEs row that add_table inserts for a new
// table.
constexpr std::uint32_t kFullAccess = 0xFFFFF;

// Finds a column by name, ignoring case, and returns its column number, which is the index into a
// decoded row. Returns -1 when the table has no such column. Callers pass -1 straight on to at and
// set, which treat it as an absent column.
int column_number(const TableDef& def, const char* name) {
    for (const ColumnDef& c : def.columns)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return c.number;
    return -1;
}

// Returns the value at a column number. A number of -1, or one past the end of the decoded row,
// yields a shared null Value, so a missing column reads as null instead of indexing out of range.
const Value& at(const std::vector<Value>& row, int number) {
    static const Value null;
    return number >= 0 && size_t(number) < row.size() ? row[size_t(number)] : null;
}

// The three integer kinds widen to int64 exactly. Any other kind goes through to_double and is
// truncated toward zero, so 3.9 becomes 3.
std::int64_t as_integer(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Int32:
        return v.as_int32();
    case Value::Kind::Int16:
        return v.as_int16();
    case Value::Kind::UInt8:
        return v.as_uint8();
    default:
        return std::int64_t(v.to_double());
    }
}

// Every map pointer of a table definition.
std::vector<std::uint32_t> map_pointers(const TableDef& def) {
    // Order: owned map, free map, then the owned and free pair of each long-value column, then one
    // page map per real index. The only use here, in release_table_pages, takes just the page of
    // each pointer, so the order does not matter there.
    std::vector<std::uint32_t> out = {def.owned_map.to_u32(), def.free_map.to_u32()};
    for (const LongValueMaps& m : def.long_value_maps) {
        out.push_back(m.owned.to_u32());
        out.push_back(m.free.to_u32());
    }
    for (const RealIndexDef& r : def.real_indexes)
        out.push_back(r.page_map.to_u32());
    return out;
}

}  // namespace

// An object counts as system when either tested flag bit is set, or when its name starts with MSys
// in any letter case; msysobjects matches on its name alone.
bool CatalogObject::is_system() const {
    return (flags & 0x80000002u) != 0 || name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
}

bool DatabaseEdit::open(QString* error) {
    // The MSysObjects definition is always read from kCatalogPage, since the table cannot be found
    // through its own rows before they are read.
    if (!load_table(*store_, kCatalogPage, &objects_table_, error))
        return false;
    const TableDef& od = objects_table_.def;
    const int id_col = column_number(od, "Id");
    const int parent_col = column_number(od, "ParentId");
    const int name_col = column_number(od, "Name");
    const int type_col = column_number(od, "Type");
    const int flags_col = column_number(od, "Flags");
    const int owner_col = column_number(od, "Owner");
    // Id, ParentId, Name, Type and at least one real index are required. Missing Flags or Owner
    // columns are tolerated, because at returns the shared null value for them.
    if (id_col < 0 || parent_col < 0 || name_col < 0 || type_col < 0 || od.real_indexes.empty()) {
        *error = QStringLiteral("系统表 MSysObjects 的结构不完整，数据库可能已损坏");
        return false;
    }
    const ColumnDef* name_def = od.column_by_number(name_col);
    // Writing is allowed only when the Name column's sort-order word equals
    // kGeneralLegacySortOrder, because the index keys computed here follow that order. The message
    // splits the word into its low 16 bits, the next 8 bits and the top 8 bits.
    if (name_def->misc_word() != kGeneralLegacySortOrder) {
        *error = QStringLiteral("数据库的文本排序次序不是“常规”（区域 %1，排序 %2，版本 %3），"
                                "写入会使它的索引出错，因此不能修改；读取不受影响")
                     .arg(name_def->misc_word() & 0xFFFF)
                     .arg((name_def->misc_word() >> 16) & 0xFF)
                     .arg(name_def->misc_word() >> 24);
        return false;
    }
    // Every MSysObjects index must be one whose keys this writer can compute, because finish
    // rebuilds them all.
    for (const RealIndexDef& r : od.real_indexes)
        if (!index_keyable(od, r)) {
            *error = QStringLiteral("系统表 MSysObjects 的索引无法维护，因此不能修改");
            return false;
        }

    objects_.clear();
    QString row_error;
    // The page and slot of each row are kept so drop_table can mark exactly that row deleted.
    // Returning false from the callback stops the scan, and the decode message is carried out
    // through row_error.
    const bool scanned = scan_rows(
        *store_, objects_table_,
        [&](std::uint32_t page, int slot, const char* bytes, int length) {
            std::vector<Value> v;
            if (!decode_row(od, bytes, length, &v, &row_error))
                return false;
            CatalogObject o;
            o.page = page;
            o.slot = slot;
            o.id = std::uint32_t(as_integer(at(v, id_col)));
            o.parent = std::uint32_t(as_integer(at(v, parent_col)));
            o.name = at(v, name_col).kind() == Value::Kind::Text ? at(v, name_col).as_text() : QString();
            o.type = int(as_integer(at(v, type_col)));
            o.flags = std::uint32_t(as_integer(at(v, flags_col)));
            // The Owner bytes of the MSysDb row are remembered and become the Owner of every table
            // add_table creates. Without such a row they stay empty.
            if (o.name == QLatin1String("MSysDb") && at(v, owner_col).kind() == Value::Kind::Bytes)
                new_object_owner_ = at(v, owner_col).as_bytes();
            objects_.push_back(o);
            return true;
        },
        error);
    // The scan can fail on its own, with error set by scan_rows, or stop because a row did not
    // decode. Only a decode failure replaces error with the decode message.
    if (!scanned || !row_error.isEmpty()) {
        if (!row_error.isEmpty())
            *error = QStringLiteral("MSysObjects 的行无法解码：") + row_error;
        return false;
    }

    // These point into objects_, which nothing changes until the loads below have used them.
    const CatalogObject* aces = nullptr;
    const CatalogObject* relationships = nullptr;
    for (const CatalogObject& o : objects_) {
        // Only tables directly under the tables container are matched, and names are compared
        // without regard to case.
        if (o.parent != kTablesContainerId || !o.is_table())
            continue;
        if (o.name.compare(QLatin1String("MSysACEs"), Qt::CaseInsensitive) == 0)
            aces = &o;
        else if (o.name.compare(QLatin1String("MSysRelationships"), Qt::CaseInsensitive) == 0)
            relationships = &o;
    }
    // MSysACEs is required. MSysRelationships is optional.
    if (!aces || !load_table(*store_, aces->tdef_page(), &aces_table_, error)) {
        if (!aces)
            *error = QStringLiteral("找不到系统表 MSysACEs，数据库可能已损坏");
        return false;
    }
    for (const RealIndexDef& r : aces_table_.def.real_indexes)
        if (!index_keyable(aces_table_.def, r)) {
            *error = QStringLiteral("系统表 MSysACEs 的索引无法维护，因此不能修改");
            return false;
        }
    // If either column is missing, at returns null for it, and no SID is collected from that row.
    const int object_col = column_number(aces_table_.def, "ObjectId");
    const int sid_col = column_number(aces_table_.def, "SID");
    // The distinct SIDs with an ACE on the tables container, in first-seen order. add_table gives
    // each new table one full-access ACE per SID.
    new_object_sids_.clear();
    if (!scan_rows(
            *store_, aces_table_,
            [&](std::uint32_t, int, const char* bytes, int length) {
                std::vector<Value> v;
                if (!decode_row(aces_table_.def, bytes, length, &v, &row_error))
                    return false;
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
        if (!row_error.isEmpty())
            *error = QStringLiteral("MSysACEs 的行无法解码：") + row_error;
        return false;
    }

    related_.clear();
    // Relationships are read best-effort. A failed load or scan, or a row that does not decode,
    // leaves related_ partly filled, and open still returns true.
    if (relationships) {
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
    return true;
}

// Hands back to the store the table's definition pages, its data and long-value pages, its index
// trees, and the bitmap pages of all its maps. A map or index that cannot be read simply skips
// that group; errors go to ignored.
void DatabaseEdit::release_table_pages(const StoredTable& t) {
    QString ignored;
    const std::uint32_t tdef = t.tdef_page;
    for (std::uint32_t p : t.tdef_pages)
        store_->release(p);
    // With data_of_table set, a listed page is released only when the owner stored at offset 4 by
    // init_data_page is this table's definition page. A page now used by another table is
    // therefore kept. Long-value pages are released without that test.
    auto release_listed = [&](std::uint32_t pointer, bool data_of_table) {
        const char* row;
        int length;
        if (!map_row_bytes(*store_, pointer, &row, &length, &ignored))
            return;
        // The map row's own bitmap pages are released along with the pages the map lists.
        for (std::uint32_t p : usage_map_bitmap_pages(row, length))
            store_->release(p);
        std::vector<std::uint32_t> pages;
        if (!read_usage_map(*store_, row, length, &pages, &ignored))
            return;
        // Listed page numbers at or past the store's page count are skipped.
        for (std::uint32_t p : pages)
            if (p < store_->page_count() &&
                (!data_of_table || get_u32(store_->page(p) + 4) == tdef))
                store_->release(p);
    };
    release_listed(t.def.owned_map.to_u32(), true);
    release_listed(t.def.free_map.to_u32(), true);
    for (const LongValueMaps& m : t.def.long_value_maps) {
        release_listed(m.owned.to_u32(), false);
        release_listed(m.free.to_u32(), false);
    }
    for (const RealIndexDef& r : t.def.real_indexes) {
        std::vector<QByteArray> entries;
        std::vector<std::uint32_t> pages;
        // The tree is walked only for the pages it occupies; the entries are discarded.
        if (read_index(*store_, r.root_page, &entries, &pages, &ignored))
            for (std::uint32_t p : pages)
                store_->release(p);
        const char* row;
        int length;
        if (map_row_bytes(*store_, r.page_map.to_u32(), &row, &length, &ignored))
            for (std::uint32_t p : usage_map_bitmap_pages(row, length))
                store_->release(p);
    }
    // The pages holding this table's map rows go too, unless another table keeps a map
    // row on them.
    std::set<std::uint32_t> mine, others;
    // A page that holds map rows can be shared by several tables, so it is released only when no
    // other table points into it.
    for (std::uint32_t ptr : map_pointers(t.def))
        mine.insert(pointer_page(ptr));
    // Collects the map-row pages of every other table. The catalog table's definition comes from
    // the copy open loaded, and tables whose definition does not load are left out.
    for (const CatalogObject& o : objects_) {
        if (!o.is_table() || o.tdef_page() == tdef)
            continue;
        StoredTable other;
        if (o.tdef_page() == kCatalogPage)
            other = objects_table_;
        else if (!load_table(*store_, o.tdef_page(), &other, &ignored))
            continue;
        for (std::uint32_t ptr : map_pointers(other.def))
            others.insert(pointer_page(ptr));
    }
    // Pages 0 and 1 are never released here. In the layout build_empty_database writes, they are
    // the header and the global map.
    for (std::uint32_t p : mine)
        if (!others.count(p) && p > 1)
            store_->release(p);
}

// Frees the table's pages, then deletes its MSysObjects row and every MSysACEs row whose ObjectId
// equals its id. The definition must be loaded before any page is released, since the release
// walks it. The catalog indexes keep listing the deleted rows until finish rebuilds them.
bool DatabaseEdit::drop_table(const CatalogObject& table, QString* error) {
    StoredTable t;
    if (!load_table(*store_, table.tdef_page(), &t, error))
        return false;
    release_table_pages(t);
    // The catalog row is marked deleted in place, at the page and slot recorded by open.
    data_page_mark_deleted(store_->page(table.page), table.slot);

    const int object_col = column_number(aces_table_.def, "ObjectId");
    // Doomed rows are gathered during the scan and deleted after it, so no page changes while
    // scan_rows walks it.
    std::vector<std::pair<std::uint32_t, int>> doomed;
    QString row_error;
    if (!scan_rows(
            *store_, aces_table_,
            [&](std::uint32_t page, int slot, const char* bytes, int length) {
                std::vector<Value> v;
                // Rows that fail to decode are passed over instead of stopping the scan.
                if (decode_row(aces_table_.def, bytes, length, &v, &row_error) &&
                    std::uint32_t(as_integer(at(v, object_col))) == table.id)
                    doomed.emplace_back(page, slot);
                return true;
            },
            error))
        return false;
    for (const auto& [page, slot] : doomed)
        data_page_mark_deleted(store_->page(page), slot);
    // The stored row counts are left alone here; finish applies these deltas.
    --objects_delta_;
    aces_delta_ -= int(doomed.size());
    // Removing the object from objects_ means that later drops no longer count its map rows as
    // another table's.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [&](const CatalogObject& o) {
                                      return o.page == table.page && o.slot == table.slot;
                                  }),
                   objects_.end());
    return true;
}

// Appends one encoded row to a catalog table. Owned pages are tried from the highest listed page
// number down. Only when none has room is a new page taken and added to both the owned and the
// free-space map. The table's indexes and row count are left for finish.
bool DatabaseEdit::insert_catalog_row(StoredTable& table, const std::vector<Value>& values,
                                      QString* error) {
    QByteArray row;
    if (!encode_row(table.def, values, &row, error))
        return false;
    std::vector<std::uint32_t> owned;
    if (!map_pages(*store_, table.def.owned_map.to_u32(), &owned, error))
        return false;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (*it >= store_->page_count())
            continue;
        char* page = store_->page(*it);
        // A candidate must be a data page (type byte 0x01) still owned by this table.
        // data_page_append returns a negative slot when the row does not fit.
        if (page[0] == 0x01 && get_u32(page + 4) == table.tdef_page &&
            data_page_append(page, row.constData(), int(row.size())) >= 0)
            return true;
    }
    // A new data page for the catalog table, entered into its owned and free-space maps.
    const std::uint32_t fresh = store_->allocate();
    init_data_page(store_->page(fresh), table.tdef_page);
    data_page_append(store_->page(fresh), row.constData(), int(row.size()));
    // Each of the two map rows is read, given the new page, re-encoded and written back over
    // itself.
    for (std::uint32_t pointer : {table.def.owned_map.to_u32(), table.def.free_map.to_u32()}) {
        const char* old_row;
        int length;
        std::vector<std::uint32_t> pages;
        if (!map_row_bytes(*store_, pointer, &old_row, &length, error) ||
            !read_usage_map(*store_, old_row, length, &pages, error))
            return false;
        const std::vector<std::uint32_t> old_bitmaps = usage_map_bitmap_pages(old_row, length);
        pages.push_back(fresh);
        std::sort(pages.begin(), pages.end());
        const QByteArray encoded = encode_usage_map(*store_, pages);
        // The new encoding overwrites the old row's bytes in place, so it must be exactly as long;
        // a different length is refused with an error.
        if (encoded.size() != length) {
            *error = QStringLiteral("系统表的页面映射行长度异常（%1 字节），不能修改").arg(length);
            return false;
        }
        // The old map row's bitmap pages are released only once the replacement has been accepted.
        for (std::uint32_t p : old_bitmaps)
            store_->release(p);
        data_page_overwrite(store_->page(pointer_page(pointer)), pointer_row(pointer), encoded);
    }
    return true;
}

// Builds a new table in newly allocated pages: definition pages, one map page, one root per index,
// data pages for the rows and the index trees. It writes the definition, then adds one MSysObjects
// row and one MSysACEs row per inherited SID. The table's id is its first definition page, which
// is how CatalogObject::tdef_page finds it again.
bool DatabaseEdit::add_table(const NewTable& nt, double now, QString* error) {
    TableDef def = nt.def;
    def.row_count = std::uint32_t(nt.rows.size());
    // The page count comes from a first encoding, made before roots and map pointers are filled
    // in. The final encoding further down is split over these same pages.
    const int tdef_pages = tdef_page_count(encode_table_def(def));
    std::vector<std::uint32_t> tdef;
    for (int i = 0; i < tdef_pages; ++i)
        tdef.push_back(store_->allocate());
    const std::uint32_t map_page = store_->allocate();
    for (RealIndexDef& r : def.real_indexes)
        r.root_page = store_->allocate();

    // Rows, packed onto data pages in order.
    std::vector<std::uint32_t> data_pages;
    std::vector<std::uint32_t> pointers;
    pointers.reserve(nt.rows.size());
    QByteArray bytes;
    // Each row goes onto the last data page until one does not fit; that row then starts a newly
    // allocated page owned by tdef[0].
    for (const std::vector<Value>& r : nt.rows) {
        if (!encode_row(def, r, &bytes, error))
            return false;
        int slot = data_pages.empty() ? -1
                                      : data_page_append(store_->page(data_pages.back()),
                                                         bytes.constData(), int(bytes.size()));
        if (slot < 0) {
            data_pages.push_back(store_->allocate());
            init_data_page(store_->page(data_pages.back()), tdef[0]);
            slot = data_page_append(store_->page(data_pages.back()), bytes.constData(), int(bytes.size()));
        }
        // A row pointer packs the page number above an 8-bit slot: page 40, slot 3 gives (40 << 8)
        // | 3 = 10243.
        pointers.push_back((data_pages.back() << 8) | std::uint32_t(slot));
    }

    // Unique indexes, built whole from sorted keys.
    std::vector<std::vector<std::uint32_t>> index_pages(def.real_indexes.size());
    // Every row gets a key in every index. Entries and bare keys are sorted separately, and
    // distinct_keys counts the unique keys: keys A, A and B give 2.
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
        RealIndexDef& index = def.real_indexes[i];
        std::vector<QByteArray> entries, keys;
        entries.reserve(nt.rows.size());
        keys.reserve(nt.rows.size());
        QByteArray key;
        for (size_t r = 0; r < nt.rows.size(); ++r) {
            if (!make_index_key(def, index, nt.rows[r], &key, error))
                return false;
            keys.push_back(key);
            entries.push_back(index_entry(key, pointers[r] >> 8, int(pointers[r] & 0xFF)));
        }
        std::sort(entries.begin(), entries.end());
        std::sort(keys.begin(), keys.end());
        index.distinct_keys = std::uint32_t(std::unique(keys.begin(), keys.end()) - keys.begin());
        // write_index fills the preallocated root and takes any further pages from the store. The
        // pages it used are sorted for the index's usage map.
        index_pages[i] = write_index(*store_, tdef[0], index.root_page, entries,
                                     [this] { return store_->allocate(); });
        std::sort(index_pages[i].begin(), index_pages[i].end());
    }

    // Map rows: owned data pages, the page with room left, one per index.
    init_data_page(store_->page(map_page), 0);
    std::vector<QByteArray> maps;
    maps.push_back(encode_usage_map(*store_, data_pages));
    std::vector<std::uint32_t> with_room;
    // The free-space map lists only the last data page, the one that may still have room; with no
    // rows it is empty.
    if (!data_pages.empty())
        with_room.push_back(data_pages.back());
    maps.push_back(encode_usage_map(*store_, with_room));
    for (const auto& pages : index_pages)
        maps.push_back(encode_usage_map(*store_, pages));
    // All map rows must fit on the single map page, so too many indexes make an append fail.
    for (const QByteArray& m : maps)
        if (data_page_append(store_->page(map_page), m.constData(), int(m.size())) < 0) {
            *error = QStringLiteral("索引过多，页面映射放不下");
            return false;
        }
    def.owned_map = {map_page, 0};
    def.free_map = {map_page, 1};
    for (size_t i = 0; i < def.real_indexes.size(); ++i)
        def.real_indexes[i].page_map = {map_page, std::uint8_t(2 + i)};

    // The definition is encoded again now that roots, map pointers and counts are final, and each
    // piece is copied onto its page.
    const std::vector<QByteArray> pages = split_tdef_pages(encode_table_def(def), tdef);
    for (size_t i = 0; i < pages.size(); ++i)
        std::copy(pages[i].begin(), pages[i].end(), store_->page(tdef[i]));

    // Catalog row and access-control rows.
    const TableDef& od = objects_table_.def;
    // A catalog row of nulls as wide as max_columns. set fills only columns that exist, so a
    // catalog lacking one of these columns simply leaves that value out.
    std::vector<Value> obj(od.max_columns);
    auto set = [](std::vector<Value>& row, int number, Value v) {
        if (number >= 0 && size_t(number) < row.size())
            row[size_t(number)] = std::move(v);
    };
    set(obj, column_number(od, "Id"), Value::int32(std::int32_t(tdef[0])));
    set(obj, column_number(od, "ParentId"), Value::int32(std::int32_t(kTablesContainerId)));
    set(obj, column_number(od, "Name"), Value::text(nt.name));
    set(obj, column_number(od, "Type"), Value::int16(1));
    set(obj, column_number(od, "DateCreate"), Value::real(now));
    set(obj, column_number(od, "DateUpdate"), Value::real(now));
    set(obj, column_number(od, "Owner"), Value::bytes(new_object_owner_));
    set(obj, column_number(od, "Flags"), Value::int32(0));
    // The MSysObjects row goes in first, and its ACE rows follow. Each successful insert moves the
    // matching delta that finish later applies.
    if (!insert_catalog_row(objects_table_, obj, error))
        return false;
    ++objects_delta_;
    const TableDef& ad = aces_table_.def;
    for (const QByteArray& sid : new_object_sids_) {
        std::vector<Value> ace(ad.max_columns);
        set(ace, column_number(ad, "ObjectId"), Value::int32(std::int32_t(tdef[0])));
        set(ace, column_number(ad, "SID"), Value::bytes(sid));
        set(ace, column_number(ad, "ACM"), Value::int32(std::int32_t(kFullAccess)));
        set(ace, column_number(ad, "FInheritable"), Value::boolean(false));
        if (!insert_catalog_row(aces_table_, ace, error))
            return false;
        ++aces_delta_;
    }
    // The new table joins objects_, so a later drop_table counts its map rows as another table's.
    CatalogObject o;
    o.id = tdef[0];
    o.parent = kTablesContainerId;
    o.name = nt.name;
    o.type = 1;
    objects_.push_back(o);
    return true;
}

// Rebuilds one index from the table's live rows and writes it into the old tree's pages, keeping
// the root where the definition points. distinct_keys is recomputed along the way.
bool DatabaseEdit::rebuild_index(StoredTable& table, size_t which, QString* error) {
    RealIndexDef& index = table.def.real_indexes[which];
    std::vector<QByteArray> entries, keys;
    QString row_error;
    if (!scan_rows(
            *store_, table,
            [&](std::uint32_t page, int slot, const char* bytes, int length) {
                std::vector<Value> v;
                QByteArray key;
                if (!decode_row(table.def, bytes, length, &v, &row_error))
                    return false;
                // Rows that index_skips_row excludes contribute neither an entry nor a key.
                if (index_skips_row(table.def, index, v))
                    return true;
                if (!make_index_key(table.def, index, v, &key, &row_error))
                    return false;
                keys.push_back(key);
                entries.push_back(index_entry(key, page, slot));
                return true;
            },
            error))
        return false;
    // A row that failed to decode or to key stops the scan, and its message is returned.
    if (!row_error.isEmpty()) {
        *error = row_error;
        return false;
    }
    std::sort(entries.begin(), entries.end());
    std::sort(keys.begin(), keys.end());
    index.distinct_keys = std::uint32_t(std::unique(keys.begin(), keys.end()) - keys.begin());

    // The new tree reuses the old tree's pages (the root stays where the TDEF says).
    std::vector<QByteArray> old_entries;
    std::vector<std::uint32_t> old_pages;
    if (!read_index(*store_, index.root_page, &old_entries, &old_pages, error))
        return false;
    // Old non-root pages are handed out in ascending order before any new page is allocated, and
    // any left over are released. For example, a tree of root plus pages 30 and 31, rebuilt as
    // root plus one page, reuses 30 and frees 31.
    std::vector<std::uint32_t> pool;
    for (std::uint32_t p : old_pages)
        if (p != index.root_page)
            pool.push_back(p);
    std::sort(pool.begin(), pool.end());
    size_t next = 0;
    std::vector<std::uint32_t> used = write_index(*store_, table.tdef_page, index.root_page, entries, [&] {
        return next < pool.size() ? pool[next++] : store_->allocate();
    });
    for (; next < pool.size(); ++next)
        store_->release(pool[next]);

    // The index's usage map row is replaced in place, with the same length rule as in
    // insert_catalog_row.
    const char* old_row;
    int length;
    if (!map_row_bytes(*store_, index.page_map.to_u32(), &old_row, &length, error))
        return false;
    const std::vector<std::uint32_t> old_bitmaps = usage_map_bitmap_pages(old_row, length);
    std::sort(used.begin(), used.end());
    const QByteArray encoded = encode_usage_map(*store_, used);
    if (encoded.size() != length) {
        *error = QStringLiteral("索引的页面映射行长度异常（%1 字节），不能修改").arg(length);
        return false;
    }
    for (std::uint32_t p : old_bitmaps)
        store_->release(p);
    data_page_overwrite(store_->page(pointer_page(index.page_map.to_u32())), pointer_row(index.page_map.to_u32()), encoded);
    return true;
}

// Patches counts straight into the first definition page instead of re-encoding it. The row count
// goes at offset 16. Each real index's distinct-key count goes 4 bytes into its 12-byte entry, and
// the entries start at offset 63, so index 1's count lands at 63 + 12 + 4 = 79.
void DatabaseEdit::write_counts(const StoredTable& table) {
    char* page = store_->page(table.tdef_page);
    put_u32(page + 16, table.def.row_count);
    for (size_t i = 0; i < table.def.real_indexes.size(); ++i)
        put_u32(page + 63 + 12 * i + 4, table.def.real_indexes[i].distinct_keys);
}

// For MSysObjects, then MSysACEs, the delta is added to the stored row count and clamped at zero,
// so a stored 3 with delta -5 becomes 0. Every index is then rebuilt from the live rows and the
// counts are written.
bool DatabaseEdit::finish(QString* error) {
    for (StoredTable* t : {&objects_table_, &aces_table_}) {
        const int delta = t == &objects_table_ ? objects_delta_ : aces_delta_;
        t->def.row_count = std::uint32_t(std::max<std::int64_t>(0, std::int64_t(t->def.row_count) + delta));
        for (size_t i = 0; i < t->def.real_indexes.size(); ++i)
            if (!rebuild_index(*t, i, error))
                return false;
        write_counts(*t);
    }
    return true;
}

}  // namespace vx::jet::write
