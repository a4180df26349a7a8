/*
 * Loads a database image into a page store and walks it, collecting each inconsistency as a
 * message instead of stopping. Table rows are found in the catalog, and each table's definition
 * pages, usage maps, data pages and index trees are checked. Every page reached is claimed for one
 * owner, so a page reached twice is reported. The whole check also decodes all rows, rebuilds the
 * expected index entries and compares them with the stored ones, then looks for in-use pages
 * nobody claimed. The lighter check decodes rows only for MSys tables.
 */
#include "services/jet/write/consistency_check.h"

#include "services/jet/catalog.h"
#include "services/jet/write/index_pages.h"
#include "services/jet/write/row_codec.h"
#include "services/jet/write/row_keys.h"
#include "services/jet/write/table_access.h"

#include <algorithm>
#include <map>

namespace vx::jet::write {

namespace {

constexpr std::uint32_t kLongValueOwner = 0x4C41564C; // "LVAL" where data pages name their table

class Checker {
public:
    // `whole`: every row and index key as well, and every page accounted for.
    Checker(bool whole, QStringList* unchecked) : whole_(whole), unchecked_(unchecked) {}

    QStringList run(const QByteArray& file) {
        QString error;
        // A file or catalog definition that cannot be loaded yields one message. Past that point,
        // problems accumulate and the run goes on.
        if (!store_.load(file, &error)) return {error};
        StoredTable catalog;
        if (!load_table(store_, kCatalogPage, &catalog, &error))
            return {QStringLiteral("MSysObjects: ") + error};
        std::vector<std::pair<QString, std::uint32_t>> tables;
        const bool scanned = scan_rows(
            store_, catalog,
            [&](std::uint32_t, int, const char* bytes, int length) {
                std::vector<Value> v;
                QString e;
                if (!decode_row(catalog.def, bytes, length, &v, &e)) {
                    problem(QStringLiteral("MSysObjects 行无法解码：") + e);
                    return true;
                }
                // Catalog columns are read by position: 0 id, 2 name, 3 type. The low 24 bits of
                // the id serve as the TDEF page, so id 0x0F000023 gives page 0x23.
                if (v.size() > 3 && v[3].kind() == Value::Kind::Int16 &&
                    v[3].as_int16() == kObjectTable && v[0].kind() == Value::Kind::Int32)
                    tables.emplace_back(v[2].kind() == Value::Kind::Text ? v[2].as_text()
                                                                         : QString(),
                                        std::uint32_t(v[0].as_int32()) & 0x00FFFFFF);
                return true;
            },
            &error);
        if (!scanned) problem(QStringLiteral("MSysObjects: ") + error);
        // Global map pages are claimed first, so a table that also lists one is reported as a
        // clash.
        for (std::uint32_t p : store_.global_map_pages())
            claim(p, QStringLiteral("全局页面映射"));
        for (const auto& [name, page] : tables)
            check_table(name, page, whole_ || is_system(name));
        if (whole_) check_ownership();
        return problems_;
    }

private:
    // Pages are only read here: through this, none is copied out of the file.
    const PageStore& pages() const { return store_; }
    void problem(const QString& p) { problems_.append(p); }

    void claim(std::uint32_t page, const QString& who, bool shared = false) {
        if (page >= store_.page_count()) {
            problem(QStringLiteral("%1 引用了文件末尾之外的页 %2").arg(who, QString::number(page)));
            return;
        }
        auto it = owner_.find(page);
        // A page has one owner. A page held as a shared usage-map page ("map:" prefix) may be
        // claimed again only as shared, since several map rows can sit on one page. Pages beyond
        // the file are reported and not recorded.
        if (it != owner_.end() && !(shared && it->second.startsWith(QStringLiteral("map:")))) {
            problem(QStringLiteral("页 %1 同时属于 %2 和 %3").arg(page).arg(it->second, who));
            return;
        }
        owner_[page] = shared ? QStringLiteral("map:") + who : who;
    }

    void claim_map(std::uint32_t pointer, const QString& who, std::vector<std::uint32_t>* pages) {
        QString error;
        const char* row;
        int length;
        pages->clear();
        // A zero pointer means there is no such map, which is not an error.
        if (pointer == 0) return;
        if (!map_row_bytes(store_, pointer, &row, &length, &error) ||
            !read_usage_map(store_, row, length, pages, &error)) {
            problem(who + QStringLiteral(": ") + error);
            pages->clear();
            return;
        }
        claim(pointer_page(pointer), who, true);
        for (std::uint32_t p : usage_map_bitmap_pages(row, length))
            claim(p, who + QStringLiteral(" 的位图页"));
    }

    void check_table(const QString& name, std::uint32_t tdef_page, bool with_rows) {
        QString error;
        StoredTable t;
        if (!load_table(store_, tdef_page, &t, &error)) {
            problem(name + QStringLiteral(": ") + error);
            return;
        }
        for (std::uint32_t p : t.tdef_pages)
            claim(p, name + QStringLiteral(" 的表定义"));

        std::vector<std::uint32_t> owned, free_pages;
        claim_map(t.def.owned_map.to_u32(), name + QStringLiteral(" 的数据页映射"), &owned);
        claim_map(t.def.free_map.to_u32(), name + QStringLiteral(" 的空闲页映射"), &free_pages);
        for (std::uint32_t p : owned) {
            if (p >= store_.page_count()) {
                problem(QStringLiteral("%1 的数据页映射列出了文件末尾之外的页 %2")
                            .arg(name, QString::number(p)));
                continue;
            }
            const char* page = pages().page(p);
            // A data page must carry type byte 1 and name its owning TDEF page at offset 4.
            if (page[0] != 0x01 || get_u32(page + 4) != tdef_page) {
                problem(QStringLiteral("%1 的数据页映射列出了不属于它的页 %2")
                            .arg(name, QString::number(p)));
                continue;
            }
            claim(p, name);
            int used = 0;
            const int count = data_page_row_count(page);
            for (int s = 0; s < count; ++s) {
                const RowSlot slot = data_page_slot(page, s);
                // Each row's bytes plus its 2-byte slot entry count as used. Two rows of 30 and 50
                // bytes use 84, and the free-space field must equal the page size minus the header
                // minus that sum.
                used += slot.end - slot.start + 2;
            }
            if (data_page_free_space(page) != kPageSize - kDataPageHeader - used)
                problem(QStringLiteral("%1 的数据页 %2 空闲空间字段不符")
                            .arg(name, QString::number(p)));
        }
        // Every page on the free map must also be on the data map.
        for (std::uint32_t p : free_pages)
            if (!std::binary_search(owned.begin(), owned.end(), p))
                problem(QStringLiteral("%1 的空闲页映射列出了非本表数据页 %2")
                            .arg(name, QString::number(p)));
        for (const LongValueMaps& lv : t.def.long_value_maps) {
            std::vector<std::uint32_t> pages, spare;
            claim_map(lv.owned.to_u32(), name + QStringLiteral(" 的长值页映射"), &pages);
            claim_map(lv.free.to_u32(), name + QStringLiteral(" 的长值空闲映射"), &spare);
            for (std::uint32_t p : pages)
                claim(p, name + QStringLiteral(" 的长值页"));
        }

        // The lighter path still claims and order-checks index trees and their maps, but decodes
        // no rows.
        if (!with_rows) {
            for (size_t i = 0; i < t.def.real_indexes.size(); ++i)
                check_index_pages(name, t, i);
            return;
        }

        // Rows, decoded once for all indexes.
        std::vector<std::pair<std::uint32_t, std::vector<Value>>> rows; // (pointer, values)
        const bool scanned = scan_rows(
            store_, t,
            [&](std::uint32_t page, int slot, const char* bytes, int length) {
                std::vector<Value> v;
                QString e;
                if (!decode_row(t.def, bytes, length, &v, &e))
                    problem(QStringLiteral("%1 的行（页 %2，槽 %3）无法解码：%4")
                                .arg(name, QString::number(page), QString::number(slot), e));
                // Undecodable rows are kept too, so the row and entry counts include them. The
                // pointer packs page and slot as row_pointer does.
                rows.emplace_back((page << 8) | std::uint32_t(slot), std::move(v));
                return true;
            },
            &error);
        if (!scanned) problem(name + QStringLiteral(": ") + error);
        // Access keeps the counts of its catalog tables loosely (MSysACEs of an Access file
        // may count 61 of 64 rows); a user table's count must be right, as readers trust it.
        if (rows.size() != t.def.row_count && !is_system(name))
            problem(QStringLiteral("%1 的行数记录为 %2，实际为 %3")
                        .arg(name, QString::number(t.def.row_count), QString::number(rows.size())));

        for (size_t i = 0; i < t.def.real_indexes.size(); ++i)
            check_index(name, t, i, rows);
    }

    // The index's tree and map: pages, owners and entry order. False when the tree cannot
    // be read; `stored` receives its entries.
    bool check_index_pages(const QString& table, const StoredTable& t, size_t which,
                           std::vector<QByteArray>* stored = nullptr) {
        const RealIndexDef& index = t.def.real_indexes[which];
        const QString who = QStringLiteral("%1 的索引 %2").arg(table, QString::number(which));
        std::vector<std::uint32_t> mapped;
        claim_map(index.page_map.to_u32(), who + QStringLiteral(" 的页映射"), &mapped);
        // Entries are kept only when the caller wants them; their order is checked as
        // they come.
        std::vector<QByteArray> entries;
        QByteArray last;
        qsizetype count = 0, out_of_order = -1;
        std::vector<std::uint32_t> tree;
        QString error;
        const bool read = read_index(
            pages(), index.root_page,
            [&](QByteArray&& e) {
                // Records the position of the first entry not strictly greater than its
                // predecessor, so duplicates count as disorder. That position is never 0, hence
                // the test for greater than 0 below.
                if (count > 0 && out_of_order < 0 && !(last < e)) out_of_order = count;
                ++count;
                if (stored) entries.push_back(e);
                last = std::move(e);
            },
            &tree, &error);
        if (!read) {
            problem(who + QStringLiteral(": ") + error);
            return false;
        }
        for (std::uint32_t p : tree) {
            claim(p, who);
            // Each tree page must name its table's TDEF page at offset 4.
            if (get_u32(pages().page(p) + 4) != t.tdef_page)
                problem(QStringLiteral("%1 的页 %2 记录的所属表不符").arg(who, QString::number(p)));
        }
        std::sort(tree.begin(), tree.end());
        // After sorting, the tree's page list must equal the map's list exactly.
        if (tree != mapped) problem(who + QStringLiteral(" 的页映射与索引树的页不一致"));
        if (out_of_order > 0)
            problem(
                QStringLiteral("%1 的第 %2 项次序错误").arg(who, QString::number(out_of_order)));
        if (stored) *stored = std::move(entries);
        return true;
    }

    void check_index(const QString& table, const StoredTable& t, size_t which,
                     const std::vector<std::pair<std::uint32_t, std::vector<Value>>>& rows) {
        const RealIndexDef& index = t.def.real_indexes[which];
        const QString who = QStringLiteral("%1 的索引 %2").arg(table, QString::number(which));
        std::vector<QByteArray> stored;
        if (!check_index_pages(table, t, which, &stored)) return;
        size_t indexed = 0;
        for (const auto& r : rows)
            indexed += index_skips_row(t.def, index, r.second) ? 0 : 1;
        // Counts are compared first, so the element-wise loop below can index both vectors within
        // the same bounds.
        if (stored.size() != indexed) {
            problem(QStringLiteral("%1 有 %2 项，表有 %3 行")
                        .arg(who, QString::number(stored.size()), QString::number(indexed)));
            return;
        }
        // Indexes whose keys this code cannot build are count-checked only; their names go to
        // unchecked_ when it is given.
        if (!index_keyable(t.def, index)) {
            if (unchecked_) unchecked_->append(who);
            return;
        }
        std::vector<QByteArray> expected, keys;
        for (const auto& [pointer, values] : rows) {
            if (index_skips_row(t.def, index, values)) continue;
            QByteArray key;
            QString e;
            if (!make_index_key(t.def, index, values, &key, &e)) {
                problem(who + QStringLiteral(": ") + e);
                return;
            }
            // Expected entries come from each row's key, page and slot. Once sorted, they must
            // match the stored sequence exactly, and only the first difference is reported, in
            // hex.
            expected.push_back(index_entry(key, pointer >> 8, int(pointer & 0xFF)));
            keys.push_back(key);
        }
        std::sort(expected.begin(), expected.end());
        if (expected != stored) {
            for (size_t i = 0; i < expected.size(); ++i)
                if (expected[i] != stored[i]) {
                    problem(QStringLiteral("%1 的第 %2 项应为 %3，实为 %4")
                                .arg(who, QString::number(i),
                                     QString::fromLatin1(expected[i].toHex(' ')),
                                     QString::fromLatin1(stored[i].toHex(' '))));
                    break;
                }
        }
        // The stored number of distinct keys is a statistic for the query planner; Access
        // lets it fall behind both ways, so it is not checked.
    }

    static bool is_system(const QString& table) {
        return table.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive);
    }

    // Pages Access leaves in use with no map listing them; harmless, since nothing can
    // reach them by a map: pages it added at the end of the file and left zero, long-value
    // pages (found through the rows that point at them, not through maps), and definition
    // pages of tables it has since forgotten.
    bool left_by_access(std::uint32_t p) const {
        const char* page = pages().page(p);
        // The three cases of the comment above, in order: the long-value owner mark, a type-2 page
        // whose owner field is zero, and an all-zero page.
        if (get_u32(page + 4) == kLongValueOwner) return true;
        if (page[0] == 0x02 && get_u32(page + 4) == 0) return true;
        return std::all_of(page, page + kPageSize, [](char c) { return c == 0; });
    }

    void check_ownership() {
        // Pages 0 and 1 are skipped. A claimed page must not be free in the global map. An
        // unclaimed page is reported only when the map covers it, marks it in use, and it is none
        // of the kinds that left_by_access accepts.
        for (std::uint32_t p = 2; p < store_.page_count(); ++p) {
            const bool owned = owner_.count(p) != 0;
            if (owned && store_.is_free(p))
                problem(
                    QStringLiteral("页 %1 属于 %2，却在全局映射中标为空闲").arg(p).arg(owner_[p]));
            else if (!owned && !store_.is_free(p) && store_.is_mapped(p) && !left_by_access(p))
                problem(QStringLiteral("页 %1 在用，却不属于任何对象").arg(p));
        }
    }

    PageStore store_;
    QStringList problems_;
    bool whole_;
    QStringList* unchecked_;
    // Maps a page to the description of its claimant, prefixed "map:" for shared usage-map pages.
    std::map<std::uint32_t, QString> owner_;
};

} // namespace

QStringList check_database(const QByteArray& file, QStringList* unchecked) {
    // Whole check: rows of every table are decoded, unclaimed pages are looked for, and indexes
    // that could not be compared are listed.
    return Checker(true, unchecked).run(file);
}

QStringList check_before_change(const QByteArray& file) {
    // Light check: rows are decoded only for MSys tables, and no unchecked list is kept.
    return Checker(false, nullptr).run(file);
}

} // namespace vx::jet::write
