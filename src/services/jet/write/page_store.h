#pragma once
// A Jet 4 database held in memory page by page, with the global usage map (page 1,
// row 0) kept as a free/used bit per page. A new page is the lowest free one, as Jet takes
// them, or else one more at the end of the file; freed pages are marked free and keep
// their bytes until they are taken again, as Access leaves them. The pages of the file
// loaded are read where they lie and copied only when one is changed.
//
// The global map is an inline row that grows with the file up to what page 1 can hold
// (about 32,000 pages), or a reference map to bitmap pages. Pages it does not reach are in
// use, as Access and Jet take them: a file may grow past the map up to Jet 4's 2 GB.

#include "services/jet/write/byte_io.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vx::jet::write {

class PageStore {
public:
    // Takes the whole file (shared, not copied). Fails on a size that is not whole
    // 4096-byte pages, beyond the format's 2 GB, or on a global usage map that cannot be read.
    bool load(const QByteArray& file, QString* error);

    std::uint32_t page_count() const { return std::uint32_t(pages_.size()); }
    char* page(std::uint32_t n) { return pages_[n].data(); }
    const char* page(std::uint32_t n) const { return pages_[n].constData(); }
    bool is_free(std::uint32_t n) const { return n < free_.size() && free_[n]; }
    // Whether the global map has a bit for page n (else the page counts as in use).
    bool is_mapped(std::uint32_t n) const;
    // The bitmap pages of a reference global map.
    std::vector<std::uint32_t> global_map_pages() const;

    // A zeroed page, marked in use: the lowest free page, else a new one at the end.
    // Pages taken one after another without a release between come in ascending order.
    std::uint32_t allocate();
    void release(std::uint32_t n);

    // Rewrites the global usage map, grown to cover as many pages as it can, then returns
    // the file bytes. Empty when the file would pass the format's 2 GB.
    QByteArray serialize();

    // Where pages go as they are done, so that a large file is never held whole. Once a
    // page is spilled its bytes are gone from here: it must not be read or changed again.
    using PageSink = std::function<bool(std::uint32_t n, const char* bytes)>;
    void set_sink(PageSink sink) { sink_ = std::move(sink); }
    // Hands page n to the sink (nothing happens without one). False when the sink failed.
    bool spill(std::uint32_t n);
    // Rewrites the global usage map, as serialize does, then hands every page still held to
    // the sink. False when the file would pass 2 GB or the sink failed.
    bool spill_all();
    // The most pages a Jet 4 file may have.
    static std::uint32_t max_pages();

private:
    bool update_global_map();

    QByteArray file_;               // as loaded; unchanged pages are views into it
    std::vector<QByteArray> pages_; // a spilled page: null
    PageSink sink_;
    std::vector<bool> free_;
    std::uint32_t first_maybe_free_ = 0; // no free page below it
    // The global map as found: inline from `inline_start_` over `inline_bits_` pages, or
    // (when `reference_` is set) bitmap pages per 32,736-page slot, 0 for none.
    bool reference_ = false;
    std::uint32_t inline_start_ = 0;
    std::uint32_t inline_bits_ = 0;
    std::vector<std::uint32_t> reference_pages_;
};

// ---- data pages ----------------------------------------------------------------------

constexpr int kDataPageHeader = 14;
constexpr int kMaxRowsPerPage = 255;
constexpr std::uint16_t kSlotDeleted = 0x8000;
constexpr std::uint16_t kSlotLookup = 0x4000;

struct RowSlot {
    int start = 0;
    int end = 0;
    std::uint16_t flags = 0;
};

void init_data_page(char* page, std::uint32_t owner);
int data_page_row_count(const char* page);
RowSlot data_page_slot(const char* page, int row);
int data_page_free_space(const char* page);
// Appends a row; returns its slot number or -1 when it does not fit.
int data_page_append(char* page, const char* row, int length);
void data_page_mark_deleted(char* page, int row);
// Replaces a row with one of the same length.
void data_page_overwrite(char* page, int row, const QByteArray& bytes);
// Rebuilds the page with its rows, replacing one row's bytes (used for the global map
// row, which grows with the file). Returns false if the result does not fit.
bool data_page_replace_row(char* page, int row, const QByteArray& bytes);

// ---- usage maps -------------------------------------------------------------------

constexpr int kUsageMapRowSize = 69;
constexpr int kInlineMapPages = 512;
constexpr int kReferencePageBits = (kPageSize - 4) * 8; // pages covered per 0x05 page

// The pages a usage-map row lists. Fails on a malformed row.
bool read_usage_map(const PageStore& store, const char* row, int length,
                    std::vector<std::uint32_t>* pages, QString* error);
// The 0x05 pages a reference map uses.
std::vector<std::uint32_t> usage_map_bitmap_pages(const char* row, int length);
// Encodes a map of the given pages (sorted): inline when they fit one 512-page window,
// otherwise a reference map whose 0x05 pages are allocated from `store`.
QByteArray encode_usage_map(PageStore& store, const std::vector<std::uint32_t>& pages);

// Locates a row pointer (row byte, 3-byte page) as stored in TDEFs.
inline std::uint32_t pointer_page(std::uint32_t ptr) {
    return ptr >> 8;
}
inline int pointer_row(std::uint32_t ptr) {
    return int(ptr & 0xFF);
}

} // namespace vx::jet::write
