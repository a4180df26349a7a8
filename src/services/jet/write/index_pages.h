#pragma once
// Index B-tree pages: bulk build from sorted entries and a full read-back. An entry is the
// key followed by the row's page (3 bytes, big-endian) and row number.

#include "services/jet/write/page_store.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

namespace vx::jet::write {

constexpr int kIndexEntriesStart = 480;
constexpr int kIndexMaxEntryBytes = kPageSize - kIndexEntriesStart; // 3616

QByteArray index_entry(const QByteArray& key, std::uint32_t page, int row);

// Writes the tree for `entries` (sorted by bytes). The top page always lands in `root`;
// other pages come from `take_page`. Returns every page of the tree, root included.
std::vector<std::uint32_t> write_index(PageStore& store, std::uint32_t owner, std::uint32_t root,
                                       const std::vector<QByteArray>& entries,
                                       const std::function<std::uint32_t()>& take_page);
// The same, taking the entries one by one (false: no more) and holding one leaf at a time.
using EntrySource = std::function<bool(QByteArray* entry)>;
std::vector<std::uint32_t> write_index(PageStore& store, std::uint32_t owner, std::uint32_t root,
                                       const EntrySource& next_entry,
                                       const std::function<std::uint32_t()>& take_page);

// Reads the leaf entries of the tree under `root` in order (none kept when `entries` is
// null), and the pages it spans.
bool read_index(const PageStore& store, std::uint32_t root, std::vector<QByteArray>* entries,
                std::vector<std::uint32_t>* pages, QString* error);
// The same, handing the entries over one by one as they are read.
using IndexEntrySink = std::function<void(QByteArray&& entry)>;
bool read_index(const PageStore& store, std::uint32_t root, const IndexEntrySink& entries,
                std::vector<std::uint32_t>* pages, QString* error);

} // namespace vx::jet::write
