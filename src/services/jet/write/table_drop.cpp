// Dropping a table: its catalog rows go, and every page it owns (data, long values,
// index trees, usage-map bitmaps, map rows no other table shares) is released.

#include "services/jet/write/database_edit.h"

#include "services/jet/write/catalog_rows.h"
#include "services/jet/write/index_pages.h"
#include "services/jet/write/row_codec.h"

#include <algorithm>
#include <set>
#include <utility>

namespace vx::jet::write {

namespace {

// Every map pointer of a table definition.
std::vector<std::uint32_t> map_pointers(const TableDef& def) {
    // Two pointers for the table's own maps, two per long-value map pair and one per real index:
    // one long-value pair and two indexes give 6. Duplicates are kept; callers put them into a
    // set.
    std::vector<std::uint32_t> out = {def.owned_map.to_u32(), def.free_map.to_u32()};
    for (const LongValueMaps& m : def.long_value_maps) {
        out.push_back(m.owned.to_u32());
        out.push_back(m.free.to_u32());
    }
    for (const RealIndexDef& r : def.real_indexes)
        out.push_back(r.page_map.to_u32());
    return out;
}

} // namespace

// Releases the pages the dropped table owns, in this order: the TDEF chain, the pages listed in
// its own and long-value usage maps, each index tree, and last the pages holding its map rows.
// Errors go into `ignored`, so a map or index that cannot be read is skipped and does not stop the
// drop.
void DatabaseEdit::release_table_pages(const StoredTable& t) {
    QString ignored;
    const std::uint32_t tdef = t.tdef_page;
    for (std::uint32_t p : t.tdef_pages)
        store_->release(p);
    // `data_of_table` is true only for the table's own owned and free maps. A page from those
    // lists is released only when its u32 at offset 4 equals this TDEF page. Pages from long-value
    // maps are released whenever they lie inside the file.
    auto release_listed = [&](std::uint32_t pointer, bool data_of_table) {
        const char* row;
        int length;
        // Without a readable map row, nothing reached through that map is released.
        if (!map_row_bytes(*store_, pointer, &row, &length, &ignored)) return;
        // The bitmap pages are released even when the listed pages cannot be read afterwards.
        for (std::uint32_t p : usage_map_bitmap_pages(row, length))
            store_->release(p);
        std::vector<std::uint32_t> pages;
        if (!read_usage_map(*store_, row, length, &pages, &ignored)) return;
        for (std::uint32_t p : pages)
            if (p < store_->page_count() &&
                (!data_of_table || get_u32(std::as_const(*store_).page(p) + 4) == tdef))
                store_->release(p);
    };
    release_listed(t.def.owned_map.to_u32(), true);
    release_listed(t.def.free_map.to_u32(), true);
    for (const LongValueMaps& m : t.def.long_value_maps) {
        release_listed(m.owned.to_u32(), false);
        release_listed(m.free.to_u32(), false);
    }
    // Each index gives up every page `read_index` reaches from its root, then the bitmap pages of
    // its page map.
    for (const RealIndexDef& r : t.def.real_indexes) {
        std::vector<std::uint32_t> pages;
        if (read_index(*store_, r.root_page, nullptr, &pages, &ignored))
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
    // `mine` and `others` hold page numbers, not pointers, so two map rows on the same page count
    // once.
    for (std::uint32_t ptr : map_pointers(t.def))
        mine.insert(pointer_page(ptr));
    // The catalog table is taken from the in-memory `objects_table_`, not loaded from the store. A
    // table that fails to load adds nothing to `others`.
    for (const CatalogObject& o : objects_) {
        if (!o.is_table() || o.tdef_page() == tdef) continue;
        StoredTable other;
        if (o.tdef_page() == kCatalogPage)
            other = objects_table_;
        else if (!load_table(*store_, o.tdef_page(), &other, &ignored))
            continue;
        for (std::uint32_t ptr : map_pointers(other.def))
            others.insert(pointer_page(ptr));
    }
    // Pages 0 and 1 are never released, even when one of this table's map rows is on them.
    for (std::uint32_t p : mine)
        if (!others.count(p) && p > 1) store_->release(p);
}

// If the definition does not load, it returns false before anything has changed. Otherwise it
// frees the pages, marks the catalog row deleted, deletes the ACE rows for `table.id` and adjusts
// the pending row counts.
bool DatabaseEdit::drop_table(const CatalogObject& table, QString* error) {
    StoredTable t;
    if (!load_table(*store_, table.tdef_page(), &t, error)) return false;
    release_table_pages(t);
    data_page_mark_deleted(store_->page(table.page), table.slot);

    const int object_col = column_number(aces_table_.def, "ObjectId");
    std::vector<std::pair<std::uint32_t, int>> doomed;
    QString row_error;
    // Matching rows are collected during the scan and marked deleted only after it returns.
    if (!scan_rows(
            *store_, aces_table_,
            [&](std::uint32_t page, int slot, const char* bytes, int length) {
                std::vector<Value> v;
                // A row that does not decode is kept, and its error is not reported. The callback
                // always returns true, so the scan visits every row.
                if (decode_row(aces_table_.def, bytes, length, &v, &row_error) &&
                    std::uint32_t(as_integer(at(v, object_col))) == table.id)
                    doomed.emplace_back(page, slot);
                return true;
            },
            error))
        return false;
    for (const auto& [page, slot] : doomed)
        data_page_mark_deleted(store_->page(page), slot);
    // One catalog row fewer. The ACE count drops by the rows removed: three matching ACE rows give
    // `aces_delta_ -= 3`.
    --objects_delta_;
    aces_delta_ -= int(doomed.size());
    // The entry is matched by its row position (page and slot), not by id.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [&](const CatalogObject& o) {
                                      return o.page == table.page && o.slot == table.slot;
                                  }),
                   objects_.end());
    return true;
}

} // namespace vx::jet::write
