#pragma once
// Compact storage for a staged table: byte strings kept end to end in large blocks (no
// allocation per row, no doubling copy as the table grows), and the rows of a unique
// column found by their key without a key object per row.
//
// A large table's rows need not stay in memory until the commit: past a limit, full blocks
// move to a temporary file and are read back a window at a time, so an export's memory
// stays bounded however many rows it stages.

#include <QByteArray>
#include <QByteArrayView>

class QTemporaryFile;

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::jet::write {

class ByteArena {
public:
    // Where a string is: its offset in the arena and its length (under 64 KB).
    using Ref = std::uint64_t;
    static constexpr int kMaxLength = 0xFFFF;
    static constexpr std::uint64_t kHoldAll = ~std::uint64_t(0);

    // Up to `held` bytes stay in memory; older full blocks past that go to a temporary file
    // in the system's temporary folder. When that file cannot be made or written, the
    // blocks simply stay in memory.
    explicit ByteArena(std::uint64_t held = kHoldAll);
    ByteArena(ByteArena&&) noexcept;
    ByteArena& operator=(ByteArena&&) noexcept;
    ~ByteArena();

    Ref add(QByteArrayView bytes);
    // A string in memory is viewed where it lies. One in the file is read into a window that
    // the next view may replace: use it before asking for another.
    QByteArrayView view(Ref r) const;
    // Bytes held, whether still referred to or not.
    std::uint64_t size() const { return total_; }
    // Whether a string could not be read back from the file (its view was empty). Stays set.
    bool lost() const { return lost_; }

private:
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    static constexpr std::size_t kWindow = std::size_t(64) << 10;
    void move_out_old_blocks();

    std::vector<std::unique_ptr<char[]>> blocks_; // null: in the file, at its own offset
    std::size_t used_ = kBlock;                   // in the last block
    std::uint64_t total_ = 0;
    std::uint64_t held_limit_;
    std::size_t in_file_ = 0; // the first blocks, moved out in order
    std::unique_ptr<QTemporaryFile> file_;
    bool file_failed_ = false;
    // The last window read from the file. Mutable: reading is not a change of the arena.
    mutable QByteArray window_;
    mutable std::uint64_t window_at_ = 0;
    mutable bool lost_ = false;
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
