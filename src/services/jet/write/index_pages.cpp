/*
 * Writes B-tree index pages bottom-up from entries given in key order, and reads them back by
 * walking down from the root. Writing fills leaves one at a time, chaining them by prev/next as it
 * goes, then groups each level's pages under node pages until one page remains. That top page is
 * written at the given root, and every other page number comes from take_page. Reading follows
 * node entries and then tail pointers depth-first, so leaf entries reach the sink in stored order,
 * and it fails on cycles, out-of-range pages and trees deeper than 32 levels.
 */
#include "services/jet/write/index_pages.h"

#include <set>

namespace vx::jet::write {

namespace {

constexpr std::uint8_t kNodePage = 0x03;
constexpr std::uint8_t kLeafPage = 0x04;
constexpr int kBitmapStart = 27;

struct TreePage {
    std::vector<QByteArray> entries; // as stored, without prefix compression
    std::uint32_t tail = 0;
    std::uint32_t number = 0;
    std::uint32_t prev = 0;
    std::uint32_t next = 0;
    // A parent's entry for this page is this key followed by the page number.
    QByteArray last;              // last leaf entry under this page
    std::vector<size_t> children; // indexes into the level below
};

// Header layout: the type at byte 0, 1 at byte 1, free bytes at 2, the owner at 4, prev and next
// at 12 and 16, and the tail at 20. The prefix length at 24 stays zero because entries are stored
// whole.
void encode_page(char* page, std::uint8_t type, std::uint32_t owner, const TreePage& t) {
    std::fill(page, page + kPageSize, '\0');
    page[0] = char(type);
    page[1] = 0x01;
    put_u32(page + 4, owner);
    put_u32(page + 12, t.prev);
    put_u32(page + 16, t.next);
    put_u32(page + 20, t.tail);
    int pos = 0;
    for (const QByteArray& e : t.entries) {
        std::copy(e.begin(), e.end(), page + kIndexEntriesStart + pos);
        pos += int(e.size());
        // The bitmap marks where each entry ends: entries of 5 and 7 bytes set bits 5 and 12, and
        // read_page_entries splits at these bits.
        const int bit = pos;
        page[kBitmapStart + bit / 8] = char(page[kBitmapStart + bit / 8] | (1 << (bit % 8)));
    }
    put_u16(page + 2, std::uint32_t(kPageSize - kIndexEntriesStart - pos));
}

} // namespace

// A leaf entry is the key, then the data page as 3 big-endian bytes (its top byte is dropped),
// then the row number as one byte.
QByteArray index_entry(const QByteArray& key, std::uint32_t page, int row) {
    QByteArray e = key;
    e.append(char((page >> 16) & 0xFF));
    e.append(char((page >> 8) & 0xFF));
    e.append(char(page & 0xFF));
    e.append(char(row));
    return e;
}

std::vector<std::uint32_t> write_index(PageStore& store, std::uint32_t owner, std::uint32_t root,
                                       const std::vector<QByteArray>& entries,
                                       const std::function<std::uint32_t()>& take_page) {
    // Feeds the vector to the streaming overload in order, copying each entry.
    size_t next = 0;
    return write_index(
        store, owner, root,
        [&](QByteArray* entry) {
            if (next == entries.size()) return false;
            *entry = entries[next++];
            return true;
        },
        take_page);
}

std::vector<std::uint32_t> write_index(PageStore& store, std::uint32_t owner, std::uint32_t root,
                                       const EntrySource& next_entry,
                                       const std::function<std::uint32_t()>& take_page) {
    // Leaves are written as they fill: only the one being filled is held. Its number is
    // taken when a second leaf is needed (a tree of one leaf has it at the root).
    std::vector<std::vector<TreePage>> levels(1);
    std::vector<std::uint32_t> used;
    {
        TreePage cur;
        int bytes = 0;
        bool numbered = false;
        std::uint32_t prev = 0;
        // Writes the filled leaf and keeps only its number and last entry for the node levels, so
        // finished leaves' entries are not held in memory.
        auto close = [&](std::uint32_t following) {
            cur.last = cur.entries.back();
            cur.prev = prev;
            cur.next = following;
            encode_page(store.page(cur.number), kLeafPage, owner, cur);
            used.push_back(cur.number);
            prev = cur.number;
            TreePage done;
            done.number = cur.number;
            done.last = cur.last;
            levels[0].push_back(std::move(done));
        };
        QByteArray e;
        while (next_entry(&e)) {
            // A leaf closes when the next entry would push it past kIndexMaxEntryBytes. Because
            // the test requires a non-empty leaf, an entry too big on its own still gets a leaf to
            // itself.
            if (!cur.entries.empty() && bytes + e.size() > kIndexMaxEntryBytes) {
                // The first leaf takes a page only once a second leaf is needed, which keeps root
                // free for the top node.
                if (!numbered) {
                    cur.number = take_page();
                    numbered = true;
                }
                // The next leaf's number is taken before closing, so the closed leaf can point to
                // it.
                const std::uint32_t following = take_page();
                close(following);
                cur = TreePage();
                cur.number = following;
                bytes = 0;
            }
            bytes += int(e.size());
            cur.entries.push_back(std::move(e));
            e = QByteArray();
        }
        // Only a single leaf remains unnumbered here, and it is placed at root.
        if (!numbered) cur.number = root;
        if (cur.entries.empty()) {
            // An empty index: its root is an empty leaf.
            encode_page(store.page(cur.number), kLeafPage, owner, cur);
            used.push_back(cur.number);
            levels[0].push_back(std::move(cur));
        } else {
            close(0);
        }
    }
    // Nodes: each child is an entry (its last entry + its page), except that the last child
    // of a node with several children sits in the tail field only.
    while (levels.back().size() > 1) {
        const std::vector<TreePage>& below = levels.back();
        std::vector<TreePage> up;
        TreePage cur;
        int bytes = 0; // entry bytes of all children but the last
        for (size_t i = 0; i < below.size(); ++i) {
            if (!cur.children.empty()) {
                // Adding a child turns the previous last child from a tail into an entry of its
                // last key plus 4 page bytes. With 100-byte keys and a limit of 200, the third
                // child would make 208 bytes, so each node ends up with one entry and one tail.
                const int grown = bytes + int(below[cur.children.back()].last.size()) + 4;
                if (grown > kIndexMaxEntryBytes) {
                    up.push_back(std::move(cur));
                    cur = TreePage();
                    bytes = 0;
                } else {
                    bytes = grown;
                }
            }
            cur.children.push_back(i);
        }
        up.push_back(std::move(cur));
        // A node's last key is its last child's, and so, level by level, the last leaf entry
        // beneath it.
        for (TreePage& n : up)
            n.last = below[n.children.back()].last;
        levels.push_back(std::move(up));
    }

    for (size_t l = 1; l < levels.size(); ++l)
        for (TreePage& t : levels[l]) {
            // Node pages are numbered level by level from the bottom, and the single top page
            // takes root.
            t.number = (l + 1 == levels.size()) ? root : take_page();
            used.push_back(t.number);
        }

    // Nodes are chained only among siblings.
    for (size_t l = 1; l < levels.size(); ++l) {
        std::vector<TreePage>& below = levels[l - 1];
        for (TreePage& n : levels[l]) {
            const size_t k = n.children.size();
            for (size_t c = 0; c < k; ++c) {
                TreePage& child = below[n.children[c]];
                // Leaf links from the first pass are left as they are. Node pages are linked only
                // to siblings under the same parent, with 0 at each end.
                if (l >= 2) {
                    child.prev = c > 0 ? below[n.children[c - 1]].number : 0;
                    child.next = c + 1 < k ? below[n.children[c + 1]].number : 0;
                }
                // The last of several children goes only in tail, while a lone child is stored as
                // an entry.
                if (k > 1 && c + 1 == k) {
                    n.tail = child.number;
                } else {
                    QByteArray e = child.last;
                    append_be32(e, child.number);
                    n.entries.push_back(e);
                }
            }
        }
    }
    // Node pages are written only after all their numbers, links and entries are final.
    for (size_t l = 1; l < levels.size(); ++l)
        for (const TreePage& t : levels[l])
            encode_page(store.page(t.number), kNodePage, owner, t);
    return used;
}

namespace {

// Splits a page's entry area at the set bitmap bits. The first entry is kept whole, and each later
// one has the first entry's leading prefix bytes prepended. The messages mean a corrupt index page
// header and an out-of-range prefix length.
bool read_page_entries(const char* page, std::vector<QByteArray>* out, QString* error) {
    const int prefix = get_u16(page + 24);
    const int used = kPageSize - kIndexEntriesStart - get_u16(page + 2);
    if (used < 0 || used > kIndexMaxEntryBytes || prefix > 255) {
        *error = QStringLiteral("索引页头损坏");
        return false;
    }
    QByteArray first;
    int start = 0;
    for (int bit = 1; bit <= used; ++bit) {
        if (!((page[kBitmapStart + bit / 8] >> (bit % 8)) & 1)) continue;
        QByteArray e(page + kIndexEntriesStart + start, bit - start);
        if (out->empty() || first.isEmpty()) {
            first = e;
        } else {
            if (first.size() < prefix) {
                *error = QStringLiteral("索引前缀长度越界");
                return false;
            }
            e.prepend(first.left(prefix));
        }
        out->push_back(e);
        start = bit;
    }
    return true;
}

bool walk(const PageStore& store, std::uint32_t page, int depth, std::set<std::uint32_t>& seen,
          const IndexEntrySink& entries, std::vector<std::uint32_t>* pages, QString* error) {
    // Page 0, pages past the store, depth over 32 and any page already visited all fail, so a tree
    // with cycles or shared pages ends with an error instead of looping.
    if (page == 0 || page >= store.page_count() || depth > 32 || !seen.insert(page).second) {
        *error = QStringLiteral("索引树引用了无效的页 %1").arg(page);
        return false;
    }
    // Each page is recorded before its children, so pages lists the tree in depth-first preorder.
    pages->push_back(page);
    const char* p = store.page(page);
    std::vector<QByteArray> own;
    if (!read_page_entries(p, &own, error)) return false;
    if (p[0] == char(kLeafPage)) {
        if (entries)
            for (QByteArray& e : own)
                entries(std::move(e));
        return true;
    }
    if (p[0] != char(kNodePage)) {
        *error = QStringLiteral("索引树中的页 %1 不是索引页").arg(page);
        return false;
    }
    for (const QByteArray& e : own) {
        if (e.size() < 4) {
            *error = QStringLiteral("索引节点项过短");
            return false;
        }
        // A node entry ends in a 4-byte big-endian child page number, the form write_index appends
        // with append_be32.
        const std::uint32_t child = (std::uint32_t(std::uint8_t(e[e.size() - 4])) << 24) |
                                    (std::uint32_t(std::uint8_t(e[e.size() - 3])) << 16) |
                                    (std::uint32_t(std::uint8_t(e[e.size() - 2])) << 8) |
                                    std::uint8_t(e[e.size() - 1]);
        if (!walk(store, child, depth + 1, seen, entries, pages, error)) return false;
    }
    // The tail child is visited after all entry children, which keeps leaves in key order; a tail
    // of 0 means there is none.
    if (const std::uint32_t tail = get_u32(p + 20))
        return walk(store, tail, depth + 1, seen, entries, pages, error);
    return true;
}

} // namespace

bool read_index(const PageStore& store, std::uint32_t root, const IndexEntrySink& entries,
                std::vector<std::uint32_t>* pages, QString* error) {
    // seen is fresh on each call, so the revisit check covers only this tree.
    pages->clear();
    std::set<std::uint32_t> seen;
    return walk(store, root, 0, seen, entries, pages, error);
}

bool read_index(const PageStore& store, std::uint32_t root, std::vector<QByteArray>* entries,
                std::vector<std::uint32_t>* pages, QString* error) {
    // A null entries pointer still checks the whole tree and collects its pages.
    if (!entries) return read_index(store, root, IndexEntrySink(), pages, error);
    entries->clear();
    return read_index(
        store, root, [entries](QByteArray&& e) { entries->push_back(std::move(e)); }, pages, error);
}

} // namespace vx::jet::write
