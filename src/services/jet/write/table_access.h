#pragma once
// Reading a table out of a PageStore: its definition chain, its owned data pages and its
// live rows (overflowed rows followed to where their bytes are).

#include "services/jet/write/page_store.h"
#include "services/jet/write/table_def_bytes.h"

#include <QString>

#include <functional>
#include <vector>

namespace vx::jet::write {

struct StoredTable {
    std::uint32_t tdef_page = 0;
    std::vector<std::uint32_t> tdef_pages; // the definition chain
    TableDef def;
};

bool load_table(const PageStore& store, std::uint32_t tdef_page, StoredTable* out, QString* error);

// The pages a map row points at (TDEF pointer: row byte, then page) lists.
bool map_pages(const PageStore& store, std::uint32_t pointer, std::vector<std::uint32_t>* pages,
               QString* error);
// The bytes of a map row.
bool map_row_bytes(const PageStore& store, std::uint32_t pointer, const char** row, int* length,
                   QString* error);

// Calls `sink` for every live row in page order: where the row is addressed (page, slot)
// and its bytes. Stops early (still a success) when the sink returns false.
using RowSink = std::function<bool(std::uint32_t page, int slot, const char* bytes, int length)>;
bool scan_rows(const PageStore& store, const StoredTable& table, const RowSink& sink,
               QString* error);

} // namespace vx::jet::write
