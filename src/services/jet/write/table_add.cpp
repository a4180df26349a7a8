// Adding a table: its pages (definition, usage maps, rows, unique indexes), free ones of
// the file first, and its rows in the catalog tables.

#include "services/jet/write/database_edit.h"

#include "services/jet/write/catalog_rows.h"
#include "services/jet/write/index_pages.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"

#include <algorithm>
#include <cstring>

namespace vx::jet::write {

namespace {
// Written as the ACM value of each access-control row that add_table creates for a new table.
constexpr std::uint32_t kFullAccess = 0xFFFFF;
} // namespace

// Appends one encoded row to a catalog table. It tries the table's owned pages from the last back
// to the first and uses the first one that is a data page of this table with room left. Only when
// none fits does it allocate a page and enter that page into both the owned and the free-space map
// rows, which are rewritten in place.
bool DatabaseEdit::insert_catalog_row(StoredTable& table, const std::vector<Value>& values,
                                      QString* error) {
    QByteArray row;
    if (!encode_row(table.def, values, &row, error)) return false;
    std::vector<std::uint32_t> owned;
    if (!map_pages(*store_, table.def.owned_map.to_u32(), &owned, error)) return false;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        // Map entries past the end of the store are skipped rather than read.
        if (*it >= store_->page_count()) continue;
        char* page = store_->page(*it);
        // Byte 0 is the page type (0x01 for data) and bytes 4..7 are the owning TDEF page, so a
        // page that belongs to another table is never written to, even when it has room.
        if (page[0] == 0x01 && get_u32(page + 4) == table.tdef_page &&
            data_page_append(page, row.constData(), int(row.size())) >= 0)
            return true;
    }
    // A new data page for the catalog table, entered into its owned and free-space maps.
    const std::uint32_t fresh = store_->allocate();
    init_data_page(store_->page(fresh), table.tdef_page);
    data_page_append(store_->page(fresh), row.constData(), int(row.size()));
    // Both map rows get the same fresh page: it belongs to the table and, holding one row, also
    // has free space.
    for (std::uint32_t pointer : {table.def.owned_map.to_u32(), table.def.free_map.to_u32()}) {
        const char* old_row;
        int length;
        std::vector<std::uint32_t> pages;
        if (!map_row_bytes(*store_, pointer, &old_row, &length, error) ||
            !read_usage_map(*store_, old_row, length, &pages, error))
            return false;
        // The old encoding's bitmap pages are noted before the row is replaced, so they can be
        // released once the new encoding is accepted.
        const std::vector<std::uint32_t> old_bitmaps = usage_map_bitmap_pages(old_row, length);
        pages.push_back(fresh);
        std::sort(pages.begin(), pages.end());
        const QByteArray encoded = encode_usage_map(*store_, pages);
        // The map row is overwritten in place on its page, so the new encoding must be exactly as
        // long as the old one. A different length fails before this map's old bitmap pages are
        // released or its row is written.
        if (encoded.size() != length) {
            *error = QStringLiteral("系统表的页面映射行长度异常（%1 字节），不能修改").arg(length);
            return false;
        }
        for (std::uint32_t p : old_bitmaps)
            store_->release(p);
        // The pointer gives the map row's page and row number; only the row's bytes change, not
        // its place.
        data_page_overwrite(store_->page(pointer_page(pointer)), pointer_row(pointer), encoded);
    }
    return true;
}

namespace {

// Index entries compare as their bytes: the key, then the row's page and number.
bool entry_less(QByteArrayView a, std::uint32_t pa, QByteArrayView b, std::uint32_t pb) {
    // memcmp compares the bytes unsigned, and a difference inside the shared prefix decides the
    // order at once.
    const qsizetype common = std::min(a.size(), b.size());
    if (const int c = std::memcmp(a.data(), b.data(), size_t(common))) return c < 0;
    // Equal keys are ordered by pointer, so entries of different rows with the same key have a
    // fixed order.
    if (a.size() == b.size()) return pa < pb;
    // One key is the start of the other: the rest of the longer key meets the shorter's
    // pointer bytes (page big-endian, then row).
    const char pointer_a[4] = {char(pa >> 24), char(pa >> 16), char(pa >> 8), char(pa)};
    const char pointer_b[4] = {char(pb >> 24), char(pb >> 16), char(pb >> 8), char(pb)};
    // Each entry is compared as its key followed by four pointer bytes. Example: a = "AB" with pa
    // = 0x1203 (page 0x12, row 3) against b = "ABC". At i = 2, a gives pointer_a[0] = 0x00 and b
    // gives 'C' = 0x43, so a sorts first.
    const qsizetype length_a = a.size() + 4, length_b = b.size() + 4;
    for (qsizetype i = common; i < std::min(length_a, length_b); ++i) {
        const auto at_a = std::uint8_t(i < a.size() ? a[i] : pointer_a[i - a.size()]);
        const auto at_b = std::uint8_t(i < b.size() ? b[i] : pointer_b[i - b.size()]);
        if (at_a != at_b) return at_a < at_b;
    }
    // Reached only when every compared byte matches; the shorter entry then sorts first.
    return length_a < length_b;
}

} // namespace

// Lays out a whole new table at once. It allocates TDEF pages, a map page and index roots, then
// fills data pages row by row, builds the indexes and map rows, writes the final TDEF bytes, and
// adds the catalog rows last. It returns false with a message at the first failure.
bool DatabaseEdit::add_table(const NewTable& nt, double now, QString* error) {
    TableDef def = nt.def;
    def.row_count = std::uint32_t(nt.row_count);
    // The page count comes from an encoding made before map pointers and index roots are set.
    // Those fields have fixed width, so the final encoding below needs the same number of pages.
    const int tdef_pages = tdef_page_count(encode_table_def(def));
    std::vector<std::uint32_t> tdef;
    // The TDEF pages are allocated first so that tdef[0], the table's id, is known when data and
    // index pages are stamped with their owner.
    for (int i = 0; i < tdef_pages; ++i)
        tdef.push_back(store_->allocate());
    const std::uint32_t map_page = store_->allocate();
    for (RealIndexDef& r : def.real_indexes)
        r.root_page = store_->allocate();

    // Rows, packed onto data pages in order. A row's place is its page and slot, one word.
    std::vector<std::uint32_t> data_pages;
    // Every row's entry is filled below and then used by each index as that row's address.
    std::vector<std::uint32_t> pointers(size_t(nt.row_count));
    for (int r = 0; r < nt.row_count; ++r) {
        const QByteArrayView bytes = nt.row(r);
        // With no page yet the slot is -1, which takes the same path as a full page.
        int slot = data_pages.empty() ? -1
                                      : data_page_append(store_->page(data_pages.back()),
                                                         bytes.data(), int(bytes.size()));
        if (slot < 0) {
            // A full page is done with: it goes to the file now.
            if (!data_pages.empty() && !store_->spill(data_pages.back())) {
                *error = QStringLiteral("无法写入数据页");
                return false;
            }
            data_pages.push_back(store_->allocate());
            init_data_page(store_->page(data_pages.back()), tdef[0]);
            slot =
                data_page_append(store_->page(data_pages.back()), bytes.data(), int(bytes.size()));
            // A row that does not fit even on an empty page fails the whole add.
            if (slot < 0) {
                *error = QStringLiteral("记录太大：一行最多 %1 字节").arg(kMaxRowSize);
                return false;
            }
        }
        // The page goes in the upper 24 bits and the slot in the low byte: page 0x35, slot 4 gives
        // 0x3504.
        pointers[size_t(r)] = (data_pages.back() << 8) | std::uint32_t(slot);
    }

    // Unique indexes, built whole from the rows in key order.
    std::vector<std::vector<std::uint32_t>> index_pages(def.real_indexes.size());
    // Reused for each index: reset to 0..row_count-1, then sorted twice.
    std::vector<int> order(size_t(nt.row_count));
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
        RealIndexDef& index = def.real_indexes[i];
        for (int r = 0; r < nt.row_count; ++r)
            order[size_t(r)] = r;
        // This first sort passes pointer 0 on both sides, so rows with equal keys compare equal
        // and end up next to each other for the distinct count.
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return entry_less(nt.key(i, a), 0, nt.key(i, b), 0); });
        std::uint32_t distinct = 0;
        // Counts runs of equal key bytes: keys A, A, B give 2.
        for (size_t k = 0; k < order.size(); ++k)
            if (k == 0 || nt.key(i, order[k]) != nt.key(i, order[k - 1])) ++distinct;
        index.distinct_keys = distinct;
        // Entry order differs from key order only where one key starts another.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            // The second sort uses the real pointers and so gives the exact byte order of the
            // finished entries, which write_index takes in the order given.
            return entry_less(nt.key(i, a), pointers[size_t(a)], nt.key(i, b), pointers[size_t(b)]);
        });
        size_t next = 0;
        index_pages[i] = write_index(
            *store_, tdef[0], index.root_page,
            [&](QByteArray* entry) {
                // Returning false ends the entry stream once every row has been handed out.
                if (next == order.size()) return false;
                // Each entry carries the row's key bytes, its page (pointer >> 8) and its slot
                // (the low byte).
                const int r = order[next++];
                *entry = index_entry(nt.key(i, r).toByteArray(), pointers[size_t(r)] >> 8,
                                     int(pointers[size_t(r)] & 0xFF));
                return true;
            },
            [this] { return store_->allocate(); });
        // Sorted because the usage map is built from an ascending page list.
        std::sort(index_pages[i].begin(), index_pages[i].end());
    }

    // Map rows: owned data pages, the page with room left, one per index.
    init_data_page(store_->page(map_page), 0);
    // Rows go onto the map page in this order: owned data pages, pages with room, then one row per
    // index. The pointers set below assume the appends take rows 0, 1, 2 and so on.
    std::vector<QByteArray> maps;
    maps.push_back(encode_usage_map(*store_, data_pages));
    std::vector<std::uint32_t> with_room;
    // Only the last data page can have room, since each earlier one was closed when it filled;
    // with no rows the free map is empty.
    if (!data_pages.empty()) with_room.push_back(data_pages.back());
    maps.push_back(encode_usage_map(*store_, with_room));
    for (const auto& pages : index_pages)
        maps.push_back(encode_usage_map(*store_, pages));
    // All the map rows must fit on the single map page, so a table with many indexes can fail
    // here.
    for (const QByteArray& m : maps)
        if (data_page_append(store_->page(map_page), m.constData(), int(m.size())) < 0) {
            *error = QStringLiteral("索引过多，页面映射放不下");
            return false;
        }
    def.owned_map = {map_page, 0};
    def.free_map = {map_page, 1};
    for (size_t i = 0; i < def.real_indexes.size(); ++i)
        def.real_indexes[i].page_map = {map_page, std::uint8_t(2 + i)};

    // Encoded again now that roots, distinct counts and map pointers are set, then cut over the
    // TDEF pages allocated at the start.
    const std::vector<QByteArray> pages = split_tdef_pages(encode_table_def(def), tdef);
    for (size_t i = 0; i < pages.size(); ++i)
        std::copy(pages[i].begin(), pages[i].end(), store_->page(tdef[i]));

    // Catalog row and access-control rows.
    const TableDef& od = objects_table_.def;
    // Values are indexed by column number, so the row has max_columns entries; the ones not set
    // keep Value's default.
    std::vector<Value> obj(od.max_columns);
    // A column missing from this catalog's definition gives a negative or out-of-range number and
    // is skipped instead of failing.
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
    // The objects row goes in before any access-control row, and each successful insert is counted
    // in the matching delta.
    if (!insert_catalog_row(objects_table_, obj, error)) return false;
    ++objects_delta_;
    const TableDef& ad = aces_table_.def;
    // One access-control row per SID in new_object_sids_, each naming the new table by its first
    // TDEF page.
    for (const QByteArray& sid : new_object_sids_) {
        std::vector<Value> ace(ad.max_columns);
        set(ace, column_number(ad, "ObjectId"), Value::int32(std::int32_t(tdef[0])));
        set(ace, column_number(ad, "SID"), Value::bytes(sid));
        set(ace, column_number(ad, "ACM"), Value::int32(std::int32_t(kFullAccess)));
        set(ace, column_number(ad, "FInheritable"), Value::boolean(false));
        if (!insert_catalog_row(aces_table_, ace, error)) return false;
        ++aces_delta_;
    }
    // The in-memory object list is updated last, only after every catalog row has been stored.
    CatalogObject o;
    o.id = tdef[0];
    o.parent = kTablesContainerId;
    o.name = nt.name;
    o.type = 1;
    objects_.push_back(o);
    return true;
}

} // namespace vx::jet::write
