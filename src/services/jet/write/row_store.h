#pragma once
// Compact storage for a staged table: byte strings kept end to end in large blocks (no
// allocation per row, no doubling copy as the table grows), and the rows of a unique
// column found by their key without a key object per row.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::jet::write {

class ByteArena {
public:
    // Where a string is: its offset in the arena and its length (under 64 KB).
    using Ref = std::uint64_t;
    static constexpr int kMaxLength = 0xFFFF;

    Ref add(QByteArrayView bytes);
    QByteArrayView view(Ref r) const;
    // Bytes held, whether still referred to or not.
    std::uint64_t size() const { return total_; }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = kBlock; // in the last block
    std::uint64_t total_ = 0;
};

// One key per row (its index key; NULL included, as the index holds it), and a hash of the
// non-NULL ones for lookups. Rows are numbered from 0 in the order they were added.
class UniqueKeys {
public:
    void append(QByteArrayView key, bool null);
    // Gives row r another key.
    void replace(int r, QByteArrayView key, bool null);
    // The row holding this key, or -1.
    int find(QByteArrayView key) const;
    QByteArrayView key(int r) const { return arena_.view(keys_[std::size_t(r)]); }
    int size() const { return int(keys_.size()); }

private:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kRemoved = 0xFFFFFFFF;
    std::size_t slot_of(QByteArrayView key) const;
    void insert(int r);
    void grow();

    ByteArena arena_;
    std::vector<ByteArena::Ref> keys_;
    std::vector<std::uint32_t> slots_; // row + 1, or kEmpty / kRemoved
    std::size_t taken_ = 0;            // slots that are not empty
};

} // namespace vx::jet::write
