/*
 * Reads a usage map row and expands it into page numbers. parse_usage_map splits on the type byte,
 * read_usage_map first requires the row to be live and not a pointer, and pages turns either form
 * into an ascending, duplicate-free list capped at the file's page count, reading type 1 bitmap
 * pages from the file as it goes.
 */
#include "services/jet/usage_map.h"

#include <algorithm>

namespace vx::jet {

UsageMap parse_usage_map(ByteView row) {
    UsageMap m;
    m.type = row.u8(0);
    if (m.type == 0) {
        m.start_page = row.u32(1);
        m.bitmap = row.from(5).bytes();
    } else if (m.type == 1) {
        // A tail shorter than four bytes is ignored.
        for (std::size_t at = 1; at + 4 <= row.size(); at += 4)
            m.bitmap_pages.push_back(row.u32(at));
    } else {
        throw FormatError(QStringLiteral("unknown usage map type %1").arg(m.type));
    }
    return m;
}

UsageMap read_usage_map(const PageFile& file, RowPointer where) {
    const PageFile::Slot s = file.row_at(where);
    if (s.deleted() || s.is_pointer())
        throw FormatError(QStringLiteral("the usage map at page %1 row %2 is not a live row")
                              .arg(where.page)
                              .arg(where.row));
    return parse_usage_map(s.bytes);
}

static void collect_bits(ByteView bits, std::uint64_t first, std::uint32_t limit,
                         std::vector<std::uint32_t>& out) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::uint8_t b = bits.data()[i];
        if (!b) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(b & (1u << bit))) continue;
            // Example: first 100, byte 2, bit 3 gives page 100 + 16 + 3 = 119.
            const std::uint64_t page = first + i * 8 + bit;
            if (page < limit) out.push_back(static_cast<std::uint32_t>(page));
        }
    }
}

std::vector<std::uint32_t> UsageMap::pages(const PageFile& file) const {
    std::vector<std::uint32_t> out;
    const std::uint32_t limit = file.page_count();
    if (type == 0) {
        collect_bits(ByteView(bitmap), start_page, limit, out);
        return out;
    }
    // With 4096-byte pages a slot covers 4092 * 8 = 32736 pages, so slot 2 starts at page 65472.
    const std::uint64_t per_page = std::uint64_t(file.page_size() - 4) * 8;
    for (std::size_t k = 0; k < bitmap_pages.size(); ++k) {
        // A zero slot marks no pages in its range and is not read.
        if (bitmap_pages[k] == 0) continue;
        const ByteView p = file.page_of_type(bitmap_pages[k], 0x05, "a usage bitmap");
        collect_bits(p.from(4), k * per_page, limit, out);
    }
    // Sorting and removing duplicates make the result ascending and unique whatever the slots
    // held.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace vx::jet
