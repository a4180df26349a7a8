/*
 * Finds a table's data pages by expanding its owned-pages usage map and keeping only pages that
 * are data pages naming this TDEF, then walks each page's slots in order. scan_rows takes its page
 * order from table_data_pages, which is ascending because UsageMap::pages returns pages sorted.
 */
#include "services/jet/table_scan.h"

#include "services/jet/usage_map.h"

namespace vx::jet {

std::vector<std::uint32_t> table_data_pages(const PageFile& file, const TableDef& def) {
    std::vector<std::uint32_t> pages = read_usage_map(file, def.owned_map).pages(file);
    std::vector<std::uint32_t> out;
    out.reserve(pages.size());
    for (std::uint32_t p : pages) {
        const ByteView page = file.page(p);
        // Type byte 0x01 plus this TDEF page at offset 4 is the test; a page the map marks but
        // that fails it is passed over.
        if (page.u8(0) == 0x01 && page.u32(4) == def.tdef_page) out.push_back(p);
    }
    return out;
}

bool scan_rows(const PageFile& file, const TableDef& def,
               const std::function<bool(ByteView)>& sink) {
    for (std::uint32_t p : table_data_pages(file, def)) {
        const ByteView page = file.page(p);
        const int slot_total = file.slot_count(page);
        for (int i = 0; i < slot_total; ++i) {
            PageFile::Slot s = file.slot(page, i);
            if (s.deleted()) continue;
            if (s.is_pointer()) {
                // The stub holds the row byte, then the 3-byte page of the moved row.
                const RowPointer target = RowPointer::from_u32(s.bytes.u32(0));
                s = file.row_at(target);
                // Only one hop is followed; a second pointer is damage, which also rules out
                // loops.
                if (s.is_pointer())
                    throw FormatError(
                        QStringLiteral("an overflow row points to another overflow row"));
            }
            if (!sink(s.bytes)) return false;
        }
    }
    return true;
}

} // namespace vx::jet
