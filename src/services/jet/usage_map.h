#pragma once
// Usage maps: which pages belong to a table, an index or a long-value column. A map is a
// row on a data page, named in the TDEF by a row pointer.
//   type 0 (inline):    u8 0, u32 first page, bitmap; bit i (LSB first) = page first+i
//   type 1 (reference): u8 1, then u32 page numbers of bitmap pages (0 = none); a bitmap
//                       page is 05 01 00 00 + (page size - 4) bitmap bytes, and slot k
//                       covers pages k * (page size - 4) * 8 onwards.

#include "services/jet/page_file.h"

#include <cstdint>
#include <vector>

namespace vx::jet {

struct UsageMap {
    std::uint8_t type = 0;
    std::uint32_t start_page = 0;            // type 0
    QByteArray bitmap;                       // type 0
    std::vector<std::uint32_t> bitmap_pages; // type 1, one per slot (0 = none)

    // The pages the map marks, ascending, without duplicates. Pages past the end of the
    // file are left out (the global map marks them as free space).
    std::vector<std::uint32_t> pages(const PageFile& file) const;
};

UsageMap parse_usage_map(ByteView row);
UsageMap read_usage_map(const PageFile& file, RowPointer where);

} // namespace vx::jet
