/*
 * Reads a stored table from the page store. load_table follows the chain of definition pages and
 * parses the joined stream; map_pages turns a usage-map pointer into page numbers. scan_rows walks
 * those pages and passes each undeleted row's bytes to the sink, following lookup slots to their
 * target row. All three report failure as false with a message in error, and the row pointers they
 * hand out point into store pages.
 */
#include "services/jet/write/table_access.h"

#include <set>

namespace vx::jet::write {

bool load_table(const PageStore& store, std::uint32_t tdef_page, StoredTable* out, QString* error) {
    StoredTable t;
    t.tdef_page = tdef_page;
    std::set<std::uint32_t> seen;
    std::vector<const char*> chain;
    // The chain ends at a next pointer of 0. seen stops loops: a chain 10→11→10 fails when it
    // reaches 10 again.
    for (std::uint32_t p = tdef_page; p != 0;) {
        if (p >= store.page_count() || store.page(p)[0] != 0x02 || !seen.insert(p).second) {
            *error = QStringLiteral("表定义链指向了无效的页 %1").arg(p);
            return false;
        }
        t.tdef_pages.push_back(p);
        chain.push_back(store.page(p));
        // The next page number is read from bytes 4 to 7 of each page.
        p = get_u32(store.page(p) + 4);
    }
    // out is written only once the definition parses.
    if (!parse_table_def(read_definition_stream(chain), &t.def, error)) return false;
    *out = std::move(t);
    return true;
}

bool map_row_bytes(const PageStore& store, std::uint32_t pointer, const char** row, int* length,
                   QString* error) {
    // The pointer packs a page and a slot, and both are checked before the slot is read.
    const std::uint32_t page = pointer_page(pointer);
    const int slot = pointer_row(pointer);
    if (page >= store.page_count() || store.page(page)[0] != 0x01 ||
        slot >= data_page_row_count(store.page(page))) {
        *error = QStringLiteral("页面映射指针无效（页 %1，行 %2）").arg(page).arg(slot);
        return false;
    }
    const RowSlot s = data_page_slot(store.page(page), slot);
    *row = store.page(page) + s.start;
    *length = s.end - s.start;
    return true;
}

bool map_pages(const PageStore& store, std::uint32_t pointer, std::vector<std::uint32_t>* pages,
               QString* error) {
    pages->clear();
    // A null pointer yields an empty page list and success.
    if (pointer == 0) return true; // no map
    const char* row;
    int length;
    if (!map_row_bytes(store, pointer, &row, &length, error)) return false;
    return read_usage_map(store, row, length, pages, error);
}

bool scan_rows(const PageStore& store, const StoredTable& table, const RowSink& sink,
               QString* error) {
    std::vector<std::uint32_t> pages;
    if (!map_pages(store, table.def.owned_map.to_u32(), &pages, error)) return false;
    for (std::uint32_t p : pages) {
        if (p >= store.page_count()) {
            *error = QStringLiteral("数据页 %1 超出文件末尾").arg(p);
            return false;
        }
        const char* page = store.page(p);
        if (page[0] != 0x01 || get_u32(page + 4) != table.tdef_page)
            continue; // not this table's page (left over in the map)
        const int count = data_page_row_count(page);
        // Slots are capped at kMaxRowsPerPage even if the page's count is higher.
        for (int slot = 0; slot < count && slot < kMaxRowsPerPage; ++slot) {
            const RowSlot s = data_page_slot(page, slot);
            if (s.flags & kSlotDeleted) continue; // deleted, or the far end of an overflowed row
            const char* bytes = page + s.start;
            int length = s.end - s.start;
            if (s.flags & kSlotLookup) {
                if (length < 4) {
                    *error = QStringLiteral("溢出行指针过短（页 %1）").arg(p);
                    return false;
                }
                // A lookup slot holds the target slot in its first byte and the target page in the
                // next three.
                const std::uint32_t tp = get_u24(bytes + 1);
                const int ts = std::uint8_t(bytes[0]);
                if (tp >= store.page_count() || ts >= data_page_row_count(store.page(tp))) {
                    *error = QStringLiteral("溢出行指向了无效的位置");
                    return false;
                }
                const RowSlot target = data_page_slot(store.page(tp), ts);
                bytes = store.page(tp) + target.start;
                length = target.end - target.start;
            }
            // A sink returning false ends the scan early, and the scan still reports success.
            if (!sink(p, slot, bytes, length)) return true;
        }
    }
    return true;
}

} // namespace vx::jet::write
