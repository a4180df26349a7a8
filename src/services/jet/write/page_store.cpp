/*
 * Loads a Jet 4 file into PageStore, tracks which pages are free from the global usage map in row
 * 0 of page 1, hands pages out and takes them back, and rewrites that map before the file leaves,
 * either whole through serialize or page by page through a sink with spill and spill_all. load
 * must run first, because it sets up the page views, the free flags and the map's form, and
 * allocate, is_mapped and update_global_map all rely on these. Data pages keep their rows packed
 * from the page end downward, with one 2-byte slot per row after the 14-byte header. Usage-map
 * rows come in two forms: inline, a start page plus a bitmap, or reference, slots naming 0x05
 * bitmap pages.
 */
#include "services/jet/write/page_store.h"

#include <algorithm>

namespace vx::jet::write {

namespace {
// release never frees this page or page 0, and load and update_global_map read the map from its
// row 0.
constexpr int kGlobalMapPage = 1;
// Room on page 1 for the global map row next to its companion row: the map can cover
// this many bytes of bitmap.
constexpr int kGlobalMapMaxBitmap = kPageSize - kDataPageHeader - 2 * 2 - kUsageMapRowSize - 5;
// When update_global_map grows the inline bitmap, it never sizes it below 64 bytes, which is 512
// pages.
constexpr int kInlineMinBitmap = 64;
// With 4096-byte pages this is 524,288 pages.
constexpr std::uint32_t kMaxPages = 0x80000000u / kPageSize; // Jet 4's 2 GB
// The number of slots read from a reference global map row, each naming one bitmap page or 0.
constexpr int kReferenceSlots = 17;
} // namespace

bool PageStore::load(const QByteArray& file, QString* error) {
    // At least two pages are needed because page 1 is read below, and a partial trailing page is
    // refused.
    if (file.size() < 2 * kPageSize || file.size() % kPageSize != 0) {
        *error = QStringLiteral("文件大小不是整页，数据库可能已损坏");
        return false;
    }
    if (file.size() / kPageSize > qsizetype(kMaxPages)) {
        *error = QStringLiteral("文件超过了 Access 数据库 2 GB 的上限");
        return false;
    }
    // Each page starts as a view into file_, and every free flag starts clear until the map is
    // read.
    const std::uint32_t count = std::uint32_t(file.size() / kPageSize);
    file_ = file;
    pages_.clear();
    pages_.reserve(count + 64);
    // A writable page() detaches its page from the file: only changed pages are copied.
    for (std::uint32_t i = 0; i < count; ++i)
        pages_.push_back(
            QByteArray::fromRawData(file_.constData() + qsizetype(i) * kPageSize, kPageSize));
    free_.assign(count, false);
    first_maybe_free_ = 0;

    // Page 1 must be a data page (type byte 0x01) with at least a row 0.
    const char* p1 = page(kGlobalMapPage);
    if (p1[0] != 0x01 || data_page_row_count(p1) < 1) {
        *error = QStringLiteral("全局页面映射缺失，数据库可能已损坏");
        return false;
    }
    const RowSlot slot = data_page_slot(p1, 0);
    const char* row = p1 + slot.start;
    const int len = slot.end - slot.start;
    reference_pages_.clear();
    // Inline form: bytes 1-4 give the first page covered, and each following bit marks one page
    // free. A 69-byte row has 64 bitmap bytes, so 512 bits; with start 1000, a set bit 10 frees
    // page 1010.
    if (len >= 5 && row[0] == 0x00) {
        reference_ = false;
        inline_start_ = get_u32(row + 1);
        inline_bits_ = std::uint32_t(len - 5) * 8;
        for (std::uint32_t bit = 0; bit < inline_bits_; ++bit) {
            const std::uint64_t n = std::uint64_t(inline_start_) + bit;
            // Bits for pages past the end of the file are not recorded, because free_ has only
            // `count` entries.
            if (n < count && (row[5 + bit / 8] >> (bit % 8)) & 1) free_[size_t(n)] = true;
        }
        return true;
    }
    if (len >= 5 && row[0] == 0x01) {
        reference_ = true;
        // A 69-byte row gives (69-1)/4 = 17 slots, and a shorter row gives fewer.
        for (int k = 0; k < std::min(kReferenceSlots, (len - 1) / 4); ++k) {
            const std::uint32_t map_page = get_u32(row + 1 + 4 * k);
            // Zero slots are kept too, so index k stays the slot number that is_mapped and
            // update_global_map use.
            reference_pages_.push_back(map_page);
            if (map_page == 0) continue;
            if (map_page >= count || page(map_page)[0] != 0x05) {
                *error = QStringLiteral("全局页面映射引用了无效的位图页 %1，数据库可能已损坏")
                             .arg(map_page);
                return false;
            }
            const char* bits = page(map_page) + 4;
            // Slot k covers pages from k*kReferencePageBits on. With 4092 bitmap bytes per page
            // that is 32,736 pages, so page 40,000 is bit 7,264 of slot 1.
            for (std::uint32_t bit = 0; bit < std::uint32_t(kReferencePageBits); ++bit) {
                const std::uint64_t n = std::uint64_t(k) * kReferencePageBits + bit;
                if (n < count && (bits[bit / 8] >> (bit % 8)) & 1) free_[size_t(n)] = true;
            }
        }
        return true;
    }
    *error = QStringLiteral("全局页面映射的格式无法识别，数据库可能已损坏");
    return false;
}

bool PageStore::is_mapped(std::uint32_t n) const {
    // The n >= inline_start_ test comes first, so the unsigned subtraction cannot wrap. With start
    // 0 and 512 bits, page 511 is mapped and 512 is not. In the reference form a page is mapped
    // whenever its slot names a bitmap page.
    if (!reference_) return n >= inline_start_ && n - inline_start_ < inline_bits_;
    const std::uint32_t k = n / kReferencePageBits;
    return k < reference_pages_.size() && reference_pages_[k] != 0;
}

std::vector<std::uint32_t> PageStore::global_map_pages() const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t p : reference_pages_)
        if (p != 0) out.push_back(p);
    return out;
}

std::uint32_t PageStore::max_pages() {
    return kMaxPages;
}

std::uint32_t PageStore::allocate() {
    // Free pages are used again before the file grows, so that a table dropped and made
    // anew takes the room of the old one. Lowest first: rows written in order land on
    // pages in ascending order, the order readers take them in.
    for (; first_maybe_free_ < free_.size(); ++first_maybe_free_) {
        const std::uint32_t n = first_maybe_free_;
        // A free page whose bytes already went to the sink (null) is passed over. The cursor moves
        // past it, so it is not looked at again until a release lowers the cursor.
        if (free_[n] && !pages_[n].isNull()) {
            ++first_maybe_free_;
            free_[n] = false;
            // The fresh buffer replaces the view into file_, so the loaded bytes themselves stay
            // as they were.
            pages_[n] = QByteArray(kPageSize, '\0');
            return n;
        }
    }
    // No free page was found: the file grows by one page, and setting the cursor to the end lets
    // later calls skip the scan until a release.
    pages_.emplace_back(kPageSize, '\0');
    free_.push_back(false);
    first_maybe_free_ = std::uint32_t(free_.size());
    return std::uint32_t(pages_.size() - 1);
}

void PageStore::release(std::uint32_t n) {
    // Pages 0 and 1, and numbers past the end, are ignored. A released page keeps its bytes until
    // allocate zeroes it, and releasing it twice only sets the flag again.
    if (n > kGlobalMapPage && n < free_.size()) {
        free_[n] = true;
        first_maybe_free_ = std::min(first_maybe_free_, n);
    }
}

QByteArray PageStore::serialize() {
    // The map is rewritten first so page 1 and any bitmap pages carry the current free flags.
    // Spilled (null) pages come out zero-filled, so every page keeps its offset of n*4096.
    if (!update_global_map()) return {};
    QByteArray out;
    out.reserve(qsizetype(pages_.size()) * kPageSize);
    for (const QByteArray& p : pages_)
        out.append(p.isNull() ? QByteArray(kPageSize, '\0') : p);
    return out;
}

bool PageStore::spill(std::uint32_t n) {
    // With no sink, or for a page already spilled or out of range, nothing happens and true is
    // returned. The null left behind is what marks a page as spilled.
    if (!sink_ || n >= pages_.size() || pages_[n].isNull()) return true;
    if (!sink_(n, pages_[n].constData())) return false;
    pages_[n] = QByteArray();
    return true;
}

bool PageStore::spill_all() {
    // The map must be written first, since page 1 and the bitmap pages are spilled in the loop
    // like any other page. On a sink failure, the pages before n are already gone.
    if (!update_global_map()) return false;
    for (std::uint32_t n = 0; n < pages_.size(); ++n)
        if (!spill(n)) return false;
    return true;
}

bool PageStore::update_global_map() {
    // Past 524,288 pages nothing is written, and serialize returns empty.
    if (pages_.size() > kMaxPages) return false;
    // A bit is set for a free page, and for a page past the end of the file.
    auto free_bit = [this](std::uint64_t n) { return n >= free_.size() || free_[size_t(n)]; };
    if (reference_) {
        for (size_t k = 0; k < reference_pages_.size(); ++k) {
            if (reference_pages_[k] == 0) continue;
            // Each bitmap page is cleared past its 4-byte header and rebuilt, so bits of reused
            // pages go back to clear.
            char* bits = page(reference_pages_[k]) + 4;
            std::fill(bits, bits + kPageSize - 4, '\0');
            for (std::uint32_t bit = 0; bit < std::uint32_t(kReferencePageBits); ++bit)
                if (free_bit(std::uint64_t(k) * kReferencePageBits + bit))
                    bits[bit / 8] = char(bits[bit / 8] | (1 << (bit % 8)));
        }
    } else {
        // Grown with the file, as Access grows it, until page 1 is full; the pages beyond
        // stay outside the map and so in use.
        char* p1 = page(kGlobalMapPage);
        const RowSlot slot = data_page_slot(p1, 0);
        // current is the bitmap length of the row as it stands, that is, the row minus its 5-byte
        // header.
        const int current = slot.end - slot.start - 5;
        // With 1000 pages and start 0, wanted is 125 bytes; from a current of 64, the row becomes
        // 130 bytes. With 100 pages, wanted is clamped up to 64.
        const std::uint64_t wanted_pages =
            pages_.size() - std::min<std::uint64_t>(pages_.size(), inline_start_);
        const int wanted =
            std::clamp<int>(int((wanted_pages + 7) / 8), kInlineMinBitmap, kGlobalMapMaxBitmap);
        // The bitmap never shrinks below its present size.
        int bitmap = std::max(current, wanted);
        QByteArray row(5 + bitmap, '\0');
        put_u32(row.data() + 1, inline_start_);
        auto fill_bits = [&] {
            for (int bit = 0; bit < bitmap * 8; ++bit)
                if (free_bit(std::uint64_t(inline_start_) + std::uint32_t(bit)))
                    row[5 + bit / 8] = char(row[5 + bit / 8] | (1 << (bit % 8)));
        };
        fill_bits();
        // At the same size the row is overwritten in place and the other rows on page 1 stay
        // untouched.
        if (bitmap == current) {
            data_page_overwrite(p1, 0, row);
        } else if (!data_page_replace_row(p1, 0, row)) {
            // Page 1 holds more than usual: the map keeps its size.
            bitmap = current;
            row = QByteArray(5 + bitmap, '\0');
            put_u32(row.data() + 1, inline_start_);
            fill_bits();
            data_page_overwrite(p1, 0, row);
        }
        // is_mapped follows the size actually written, so pages beyond it keep counting as in use.
        inline_bits_ = std::uint32_t(bitmap) * 8;
    }
    return true;
}

// ---- data pages ----------------------------------------------------------------------

void init_data_page(char* page, std::uint32_t owner) {
    // Zeroing leaves the row count at bytes 12-13 at 0. Free space becomes 4096 - 14 = 4082.
    std::fill(page, page + kPageSize, '\0');
    page[0] = 0x01;
    page[1] = 0x01;
    put_u16(page + 2, kPageSize - kDataPageHeader);
    put_u32(page + 4, owner);
}

int data_page_row_count(const char* page) {
    // More slots than the offset table can hold only come from a damaged page.
    return std::min<int>(get_u16(page + 12), kMaxRowsPerPage);
}

RowSlot data_page_slot(const char* page, int row) {
    RowSlot s;
    // The top three bits are flags and the low 13 bits the offset. Row 0 ends at the page end, and
    // row r ends where row r-1 starts: slots of 3996 and 3900 give row 0 = [3996,4096) and row 1 =
    // [3900,3996).
    const std::uint16_t word = get_u16(page + kDataPageHeader + 2 * row);
    s.flags = word & 0xE000;
    s.start = word & 0x1FFF;
    s.end = row == 0 ? kPageSize : (get_u16(page + kDataPageHeader + 2 * (row - 1)) & 0x1FFF);
    // A damaged offset table must not point outside the page.
    s.start = std::clamp(s.start, kDataPageHeader, kPageSize);
    s.end = std::clamp(s.end, s.start, kPageSize);
    return s;
}

int data_page_free_space(const char* page) {
    return get_u16(page + 2);
}

int data_page_append(char* page, const char* row, int length) {
    const int count = data_page_row_count(page);
    const int free = data_page_free_space(page);
    // Each row also costs its 2-byte slot. On an empty page, a 100-byte row goes to [3996,4096),
    // slot 0 at byte 14, and free space drops from 4082 to 3980.
    if (count >= kMaxRowsPerPage || free < length + 2) return -1;
    const int end =
        count == 0 ? kPageSize : (get_u16(page + kDataPageHeader + 2 * (count - 1)) & 0x1FFF);
    const int start = end - length;
    // The free-space field is only a hint; a damaged page must not send the row elsewhere.
    if (end > kPageSize || start < kDataPageHeader + 2 * (count + 1)) return -1;
    std::copy(row, row + length, page + start);
    put_u16(page + kDataPageHeader + 2 * count, std::uint32_t(start));
    put_u16(page + 12, std::uint32_t(count + 1));
    put_u16(page + 2, std::uint32_t(free - length - 2));
    return count;
}

void data_page_mark_deleted(char* page, int row) {
    char* w = page + kDataPageHeader + 2 * row;
    // The offset is kept and both flags are set; the row count and free space stay the same.
    put_u16(w, (get_u16(w) & 0x1FFF) | kSlotDeleted | kSlotLookup);
}

void data_page_overwrite(char* page, int row, const QByteArray& bytes) {
    const RowSlot s = data_page_slot(page, row);
    // At most the slot's length is copied, and shorter bytes leave the tail of the old row in
    // place.
    std::copy(bytes.constData(), bytes.constData() + std::min<int>(bytes.size(), s.end - s.start),
              page + s.start);
}

bool data_page_replace_row(char* page, int row, const QByteArray& bytes) {
    const int count = data_page_row_count(page);
    std::vector<QByteArray> rows;
    std::vector<std::uint16_t> flags;
    // Every row is copied out first, because init_data_page wipes the page.
    for (int i = 0; i < count; ++i) {
        const RowSlot s = data_page_slot(page, i);
        rows.push_back(i == row ? bytes : QByteArray(page + s.start, s.end - s.start));
        flags.push_back(s.flags);
    }
    int used = 0;
    for (const QByteArray& r : rows)
        used += int(r.size()) + 2;
    // used counts each row plus its 2-byte slot. The fit is checked before the page is touched, so
    // false leaves it unchanged.
    if (kDataPageHeader + used > kPageSize) return false;
    const std::uint32_t owner = get_u32(page + 4);
    const std::uint32_t unknown = get_u32(page + 8);
    // Rows are appended back in slot order, which keeps their numbers, and their flags are
    // restored. The owner and bytes 8-11 carry over.
    init_data_page(page, owner);
    put_u32(page + 8, unknown);
    for (int i = 0; i < count; ++i) {
        data_page_append(page, rows[size_t(i)].constData(), int(rows[size_t(i)].size()));
        char* w = page + kDataPageHeader + 2 * i;
        put_u16(w, get_u16(w) | flags[size_t(i)]);
    }
    return true;
}

// ---- usage maps -------------------------------------------------------------------

bool read_usage_map(const PageStore& store, const char* row, int length,
                    std::vector<std::uint32_t>* pages, QString* error) {
    pages->clear();
    if (length < 5) {
        *error = QStringLiteral("页面映射行过短");
        return false;
    }
    // Inline form: page start+bit for each set bit, in ascending order.
    if (row[0] == 0x00) {
        const std::uint32_t start = get_u32(row + 1);
        for (int bit = 0; bit < (length - 5) * 8; ++bit)
            if ((row[5 + bit / 8] >> (bit % 8)) & 1) pages->push_back(start + std::uint32_t(bit));
        return true;
    }
    if (row[0] == 0x01) {
        for (int slot = 0; slot < (length - 1) / 4; ++slot) {
            const std::uint32_t map_page = get_u32(row + 1 + 4 * slot);
            if (map_page == 0) continue;
            if (map_page >= store.page_count() || store.page(map_page)[0] != 0x05) {
                *error = QStringLiteral("页面映射引用了无效的位图页");
                return false;
            }
            const char* bits = store.page(map_page) + 4;
            // Each slot covers its own run of kReferencePageBits pages, and zero slots are
            // skipped.
            const std::uint32_t base = std::uint32_t(slot) * kReferencePageBits;
            for (int bit = 0; bit < kReferencePageBits; ++bit)
                if ((bits[bit / 8] >> (bit % 8)) & 1) pages->push_back(base + std::uint32_t(bit));
        }
        return true;
    }
    *error = QStringLiteral("未知的页面映射类型");
    return false;
}

std::vector<std::uint32_t> usage_map_bitmap_pages(const char* row, int length) {
    std::vector<std::uint32_t> out;
    // An inline row names no bitmap pages, so it gives an empty list.
    if (length >= 1 && row[0] == 0x01)
        for (int slot = 0; slot < (length - 1) / 4; ++slot)
            if (const std::uint32_t p = get_u32(row + 1 + 4 * slot)) out.push_back(p);
    return out;
}

QByteArray encode_usage_map(PageStore& store, const std::vector<std::uint32_t>& pages) {
    QByteArray row(kUsageMapRowSize, '\0');
    // start is rounded down to a multiple of 8. For pages {1003, 1200}, start is 1000 and the span
    // is 200 < 512, so the row is inline with bits 3 and 200. For {0, 600} the row becomes a
    // reference map.
    const std::uint32_t start = pages.empty() ? 0 : (pages.front() & ~7u);
    // pages must be sorted, since only the first and last are checked. An empty list gives an
    // inline row with start 0 and no bits.
    if (pages.empty() || pages.back() - start < std::uint32_t(kInlineMapPages)) {
        row[0] = 0x00;
        put_u32(row.data() + 1, start);
        for (std::uint32_t p : pages) {
            const std::uint32_t bit = p - start;
            row[5 + bit / 8] = char(row[5 + bit / 8] | (1 << (bit % 8)));
        }
        return row;
    }
    row[0] = 0x01;
    // The type byte plus 17 four-byte slots fills the 69-byte row.
    std::vector<std::uint32_t> refs(17, 0);
    for (std::uint32_t p : pages) {
        const std::uint32_t slot = p / kReferencePageBits;
        if (slot >= refs.size()) continue; // beyond the 2 GB limit of the format
        if (refs[slot] == 0) {
            // A bitmap page is taken the first time its slot is needed. allocate returns it
            // zeroed, so only the bits set here are set, and type 0x05 is what load and
            // read_usage_map check for.
            refs[slot] = store.allocate();
            char* bp = store.page(refs[slot]);
            bp[0] = 0x05;
            bp[1] = 0x01;
        }
        const std::uint32_t bit = p % kReferencePageBits;
        char* bits = store.page(refs[slot]) + 4;
        bits[bit / 8] = char(bits[bit / 8] | (1 << (bit % 8)));
    }
    for (size_t i = 0; i < refs.size(); ++i)
        put_u32(row.data() + 1 + 4 * i, refs[i]);
    return row;
}

} // namespace vx::jet::write
