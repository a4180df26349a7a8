// Adding a table: its pages (definition, usage maps, rows, unique indexes) at the end of
// the file, and its rows in the catalog tables.

#include "services/jet/write/database_edit.h"

#include "services/jet/write/catalog_rows.h"
#include "services/jet/write/index_pages.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"

#include <algorithm>

namespace vx::jet::write {

namespace {
constexpr std::uint32_t kFullAccess = 0xFFFFF;
} // namespace

bool DatabaseEdit::insert_catalog_row(StoredTable& table, const std::vector<Value>& values,
                                      QString* error) {
    QByteArray row;
    if (!encode_row(table.def, values, &row, error)) return false;
    std::vector<std::uint32_t> owned;
    if (!map_pages(*store_, table.def.owned_map.to_u32(), &owned, error)) return false;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (*it >= store_->page_count()) continue;
        char* page = store_->page(*it);
        if (page[0] == 0x01 && get_u32(page + 4) == table.tdef_page &&
            data_page_append(page, row.constData(), int(row.size())) >= 0)
            return true;
    }
    // A new data page for the catalog table, entered into its owned and free-space maps.
    const std::uint32_t fresh = store_->allocate();
    init_data_page(store_->page(fresh), table.tdef_page);
    data_page_append(store_->page(fresh), row.constData(), int(row.size()));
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
        if (encoded.size() != length) {
            *error = QStringLiteral("系统表的页面映射行长度异常（%1 字节），不能修改").arg(length);
            return false;
        }
        for (std::uint32_t p : old_bitmaps)
            store_->release(p);
        data_page_overwrite(store_->page(pointer_page(pointer)), pointer_row(pointer), encoded);
    }
    return true;
}

bool DatabaseEdit::add_table(const NewTable& nt, double now, QString* error) {
    TableDef def = nt.def;
    def.row_count = std::uint32_t(nt.rows.size());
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
    for (const std::vector<Value>& r : nt.rows) {
        if (!encode_row(def, r, &bytes, error)) return false;
        int slot = data_pages.empty() ? -1
                                      : data_page_append(store_->page(data_pages.back()),
                                                         bytes.constData(), int(bytes.size()));
        if (slot < 0) {
            data_pages.push_back(store_->allocate());
            init_data_page(store_->page(data_pages.back()), tdef[0]);
            slot = data_page_append(store_->page(data_pages.back()), bytes.constData(),
                                    int(bytes.size()));
        }
        pointers.push_back((data_pages.back() << 8) | std::uint32_t(slot));
    }

    // Unique indexes, built whole from sorted keys.
    std::vector<std::vector<std::uint32_t>> index_pages(def.real_indexes.size());
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
        RealIndexDef& index = def.real_indexes[i];
        std::vector<QByteArray> entries, keys;
        entries.reserve(nt.rows.size());
        keys.reserve(nt.rows.size());
        QByteArray key;
        for (size_t r = 0; r < nt.rows.size(); ++r) {
            if (!make_index_key(def, index, nt.rows[r], &key, error)) return false;
            keys.push_back(key);
            entries.push_back(index_entry(key, pointers[r] >> 8, int(pointers[r] & 0xFF)));
        }
        std::sort(entries.begin(), entries.end());
        std::sort(keys.begin(), keys.end());
        index.distinct_keys = std::uint32_t(std::unique(keys.begin(), keys.end()) - keys.begin());
        index_pages[i] = write_index(*store_, tdef[0], index.root_page, entries,
                                     [this] { return store_->allocate(); });
        std::sort(index_pages[i].begin(), index_pages[i].end());
    }

    // Map rows: owned data pages, the page with room left, one per index.
    init_data_page(store_->page(map_page), 0);
    std::vector<QByteArray> maps;
    maps.push_back(encode_usage_map(*store_, data_pages));
    std::vector<std::uint32_t> with_room;
    if (!data_pages.empty()) with_room.push_back(data_pages.back());
    maps.push_back(encode_usage_map(*store_, with_room));
    for (const auto& pages : index_pages)
        maps.push_back(encode_usage_map(*store_, pages));
    for (const QByteArray& m : maps)
        if (data_page_append(store_->page(map_page), m.constData(), int(m.size())) < 0) {
            *error = QStringLiteral("索引过多，页面映射放不下");
            return false;
        }
    def.owned_map = {map_page, 0};
    def.free_map = {map_page, 1};
    for (size_t i = 0; i < def.real_indexes.size(); ++i)
        def.real_indexes[i].page_map = {map_page, std::uint8_t(2 + i)};

    const std::vector<QByteArray> pages = split_tdef_pages(encode_table_def(def), tdef);
    for (size_t i = 0; i < pages.size(); ++i)
        std::copy(pages[i].begin(), pages[i].end(), store_->page(tdef[i]));

    // Catalog row and access-control rows.
    const TableDef& od = objects_table_.def;
    std::vector<Value> obj(od.max_columns);
    auto set = [](std::vector<Value>& row, int number, Value v) {
        if (number >= 0 && size_t(number) < row.size()) row[size_t(number)] = std::move(v);
    };
    set(obj, column_number(od, "Id"), Value::int32(std::int32_t(tdef[0])));
    set(obj, column_number(od, "ParentId"), Value::int32(std::int32_t(kTablesContainerId)));
    set(obj, column_number(od, "Name"), Value::text(nt.name));
    set(obj, column_number(od, "Type"), Value::int16(1));
    set(obj, column_number(od, "DateCreate"), Value::real(now));
    set(obj, column_number(od, "DateUpdate"), Value::real(now));
    set(obj, column_number(od, "Owner"), Value::bytes(new_object_owner_));
    set(obj, column_number(od, "Flags"), Value::int32(0));
    if (!insert_catalog_row(objects_table_, obj, error)) return false;
    ++objects_delta_;
    const TableDef& ad = aces_table_.def;
    for (const QByteArray& sid : new_object_sids_) {
        std::vector<Value> ace(ad.max_columns);
        set(ace, column_number(ad, "ObjectId"), Value::int32(std::int32_t(tdef[0])));
        set(ace, column_number(ad, "SID"), Value::bytes(sid));
        set(ace, column_number(ad, "ACM"), Value::int32(std::int32_t(kFullAccess)));
        set(ace, column_number(ad, "FInheritable"), Value::boolean(false));
        if (!insert_catalog_row(aces_table_, ace, error)) return false;
        ++aces_delta_;
    }
    CatalogObject o;
    o.id = tdef[0];
    o.parent = kTablesContainerId;
    o.name = nt.name;
    o.type = 1;
    objects_.push_back(o);
    return true;
}

} // namespace vx::jet::write
