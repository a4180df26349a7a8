// After the changes: the catalog tables' indexes are rebuilt from their rows, and their
// row counts and distinct-key counts written back.

#include "services/jet/write/database_edit.h"

#include "services/jet/write/catalog_rows.h"
#include "services/jet/write/index_pages.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"

#include <algorithm>

namespace vx::jet::write {

// Rebuilds one index from its rows: each covered row is decoded and keyed, and the entries are
// sorted. The tree is rewritten onto the old tree's pages, and the index's page-map row is
// overwritten in place. A decode or key error stops the scan through the callback's false return
// and is reported from row_error.
bool DatabaseEdit::rebuild_index(StoredTable& table, size_t which, QString* error) {
    RealIndexDef& index = table.def.real_indexes[which];
    std::vector<QByteArray> entries, keys;
    QString row_error;
    if (!scan_rows(
            *store_, table,
            [&](std::uint32_t page, int slot, const char* bytes, int length) {
                std::vector<Value> v;
                QByteArray key;
                if (!decode_row(table.def, bytes, length, &v, &row_error)) return false;
                if (index_skips_row(table.def, index, v)) return true;
                if (!make_index_key(table.def, index, v, &key, &row_error)) return false;
                keys.push_back(key);
                entries.push_back(index_entry(key, page, slot));
                return true;
            },
            error))
        return false;
    if (!row_error.isEmpty()) {
        *error = row_error;
        return false;
    }
    std::sort(entries.begin(), entries.end());
    std::sort(keys.begin(), keys.end());
    // Distinct keys are counted on the sorted keys with adjacent duplicates dropped; keys A A B
    // give 2. Keys carry no row pointer, unlike entries.
    index.distinct_keys = std::uint32_t(std::unique(keys.begin(), keys.end()) - keys.begin());

    // The new tree reuses the old tree's pages (the root stays where the TDEF says).
    std::vector<QByteArray> old_entries;
    std::vector<std::uint32_t> old_pages;
    if (!read_index(*store_, index.root_page, &old_entries, &old_pages, error)) return false;
    std::vector<std::uint32_t> pool;
    for (std::uint32_t p : old_pages)
        if (p != index.root_page) pool.push_back(p);
    // Freed pages are handed out lowest first. The store allocates only once the pool runs dry,
    // and pages left unused are released.
    std::sort(pool.begin(), pool.end());
    size_t next = 0;
    std::vector<std::uint32_t> used =
        write_index(*store_, table.tdef_page, index.root_page, entries,
                    [&] { return next < pool.size() ? pool[next++] : store_->allocate(); });
    for (; next < pool.size(); ++next)
        store_->release(pool[next]);

    const char* old_row;
    int length;
    if (!map_row_bytes(*store_, index.page_map.to_u32(), &old_row, &length, error)) return false;
    const std::vector<std::uint32_t> old_bitmaps = usage_map_bitmap_pages(old_row, length);
    std::sort(used.begin(), used.end());
    const QByteArray encoded = encode_usage_map(*store_, used);
    // The map row is rewritten in place, so the new encoding must keep the old length. This is
    // checked before the old bitmap pages are released.
    if (encoded.size() != length) {
        *error = QStringLiteral("索引的页面映射行长度异常（%1 字节），不能修改").arg(length);
        return false;
    }
    for (std::uint32_t p : old_bitmaps)
        store_->release(p);
    data_page_overwrite(store_->page(pointer_page(index.page_map.to_u32())),
                        pointer_row(index.page_map.to_u32()), encoded);
    return true;
}

void DatabaseEdit::write_counts(const StoredTable& table) {
    char* page = store_->page(table.tdef_page);
    // TDEF layout: the row count is at 16, then a 12-byte record per real index from 63, with the
    // distinct count 4 bytes in (index 1 writes at 79).
    put_u32(page + 16, table.def.row_count);
    for (size_t i = 0; i < table.def.real_indexes.size(); ++i)
        put_u32(page + 63 + 12 * i + 4, table.def.real_indexes[i].distinct_keys);
}

bool DatabaseEdit::finish(QString* error) {
    for (StoredTable* t : {&objects_table_, &aces_table_}) {
        const int delta = t == &objects_table_ ? objects_delta_ : aces_delta_;
        // The delta collected during the edit is applied and clamped at zero; count 2 with delta
        // -5 gives 0. The first failing index rebuild stops everything.
        t->def.row_count =
            std::uint32_t(std::max<std::int64_t>(0, std::int64_t(t->def.row_count) + delta));
        for (size_t i = 0; i < t->def.real_indexes.size(); ++i)
            if (!rebuild_index(*t, i, error)) return false;
        write_counts(*t);
    }
    return true;
}

} // namespace vx::jet::write
