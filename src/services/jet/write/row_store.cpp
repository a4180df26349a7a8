/*
 * Implements ByteArena and UniqueKeys. ByteArena appends strings into 1 MB blocks and hands back a
 * Ref that packs the string's arena offset and length. Once the blocks exceed the held limit, the
 * oldest full blocks are written to a temporary file at their own offset and freed, and view reads
 * them back through a cached window. UniqueKeys keeps each row's key in its own arena, which holds
 * everything in memory by default, plus an open-addressing table of row+1 numbers over the
 * non-NULL keys. It uses linear probing and removal markers, so replace can drop a row's old slot
 * without breaking other rows' probe chains.
 */
#include "services/jet/write/row_store.h"

#include <QDir>
#include <QHashFunctions>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

namespace vx::jet::write {

ByteArena::ByteArena(std::uint64_t held) : held_limit_(held) {}
ByteArena::ByteArena(ByteArena&&) noexcept = default;
ByteArena& ByteArena::operator=(ByteArena&&) noexcept = default;
ByteArena::~ByteArena() = default;

ByteArena::Ref ByteArena::add(QByteArrayView bytes) {
    const std::size_t length = std::size_t(bytes.size());
    Q_ASSERT(length <= std::size_t(kMaxLength));
    // used_ starts at kBlock, so the first add opens the first block. A string that doesn't fit in
    // the rest of a block goes whole into a new one, so no string spans two blocks, and view
    // relies on that.
    if (used_ + length > kBlock) {
        // The closed block's unused end is cleared, so that no stale memory goes to a file.
        if (!blocks_.empty()) std::memset(blocks_.back().get() + used_, 0, kBlock - used_);
        // Not zeroed: the block's memory is only taken up as it fills.
        blocks_.push_back(std::unique_ptr<char[]>(new char[kBlock]));
        // The skipped tail counts toward total_. With used_ at 1048000 and 1000 bytes to add, the
        // 576 bytes left unused are counted. On the first block used_ equals kBlock and nothing is
        // added.
        total_ += kBlock - std::min(used_, kBlock);
        used_ = 0;
        move_out_old_blocks();
    }
    // Offsets run across the whole arena: the block index times 1 MB, plus the position in the
    // block.
    const std::uint64_t offset = std::uint64_t(blocks_.size() - 1) * kBlock + used_;
    if (length) std::memcpy(blocks_.back().get() + used_, bytes.data(), length);
    used_ += length;
    total_ += length;
    // With block 2, position 10 and length 5, the offset is 2097162 and the Ref is 2097162 << 16 |
    // 5.
    return (offset << 16) | length;
}

void ByteArena::move_out_old_blocks() {
    // The block being filled always stays.
    while (!file_failed_ && in_file_ + 1 < blocks_.size() &&
           std::uint64_t(blocks_.size() - in_file_) * kBlock > held_limit_) {
        if (!file_) {
            // A temporary folder that does not exist comes back empty: no file then.
            const QString folder = QDir::tempPath();
            file_ =
                std::make_unique<QTemporaryFile>(folder + QStringLiteral("/vornix-rows-XXXXXX"));
            if (folder.isEmpty() || !file_->open()) {
                file_.reset();
                file_failed_ = true;
                return;
            }
        }
        // Each block is written at its own arena offset, so a Ref's offset is also its file
        // position and view can seek straight to it.
        const qint64 at = qint64(in_file_) * qint64(kBlock);
        if (!file_->seek(at) ||
            file_->write(blocks_[in_file_].get(), qint64(kBlock)) != qint64(kBlock)) {
            // The block is still here; later ones stay too.
            file_failed_ = true;
            return;
        }
        // A block's memory is freed only after a complete write.
        blocks_[in_file_].reset();
        ++in_file_;
    }
}

QByteArrayView ByteArena::view(Ref r) const {
    const std::uint64_t offset = r >> 16;
    const qsizetype length = qsizetype(r & 0xFFFF);
    if (length == 0) return QByteArrayView("", 0);
    const char* block = blocks_[std::size_t(offset / kBlock)].get();
    if (block) return QByteArrayView(block + offset % kBlock, length);

    // The file is read only when the string doesn't lie wholly inside the cached window.
    if (offset < window_at_ || offset + std::uint64_t(length) > window_at_ + window_.size()) {
        // A string never crosses a block's end, so the window stops there too.
        const std::uint64_t left_in_block = kBlock - offset % kBlock;
        // The read takes the string at least, otherwise up to 64 KB but never past the block's
        // end. At 40 KB before the end of a block, 40 KB is read.
        const qint64 want = qint64(std::max<std::uint64_t>(
            std::uint64_t(length), std::min<std::uint64_t>(kWindow, left_in_block)));
        window_.resize(want);
        const qint64 got = file_->seek(qint64(offset)) ? file_->read(window_.data(), want) : -1;
        // A short or failed read sets lost_ and gives an empty view rather than partial bytes.
        if (got < length) {
            window_.clear();
            window_at_ = 0;
            lost_ = true;
            return QByteArrayView("", 0);
        }
        window_.resize(got);
        window_at_ = offset;
    }
    return QByteArrayView(window_.constData() + (offset - window_at_), length);
}

std::size_t UniqueKeys::slot_of(QByteArrayView key) const {
    // The table size is always a power of two (64, then doubling), so the mask stands in for a
    // modulo. Callers must make sure the table isn't empty first.
    return qHashBits(key.data(), std::size_t(key.size()), 0) & (slots_.size() - 1);
}

void UniqueKeys::grow() {
    std::vector<std::uint32_t> old;
    old.swap(slots_);
    // Rebuilding drops removal markers; insert counts taken_ anew.
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), kEmpty);
    taken_ = 0;
    for (std::uint32_t s : old)
        if (s != kEmpty && s != kRemoved) insert(int(s - 1));
}

void UniqueKeys::insert(int r) {
    // This keeps occupied slots, removal markers included, at no more than 70 percent. With 64
    // slots, the insert made when taken_ is 44 grows the table, since 450 is more than 448. An
    // empty table grows to 64 on its first insert.
    if ((taken_ + 1) * 10 > slots_.size() * 7) grow();
    std::size_t i = slot_of(key(r));
    while (slots_[i] != kEmpty && slots_[i] != kRemoved)
        i = (i + 1) & (slots_.size() - 1);
    // Reusing a removal marker leaves taken_ unchanged, because the marker was already counted.
    if (slots_[i] == kEmpty) ++taken_;
    // The row is stored as r + 1 so that 0 can stay kEmpty.
    slots_[i] = std::uint32_t(r + 1);
}

void UniqueKeys::append(QByteArrayView key, bool null) {
    keys_.push_back(arena_.add(key));
    // NULL keys still get an entry in keys_, so row numbers line up, but they are never hashed, so
    // any number of NULL rows can exist side by side.
    if (!null) insert(int(keys_.size() - 1));
}

int UniqueKeys::find(QByteArrayView k) const {
    if (slots_.empty()) return -1;
    for (std::size_t i = slot_of(k);; i = (i + 1) & (slots_.size() - 1)) {
        const std::uint32_t s = slots_[i];
        if (s == kEmpty) return -1;
        // Probing passes over removal markers and stops only at an empty slot; the load limit
        // ensures one exists.
        if (s != kRemoved && key(int(s - 1)) == k) return int(s - 1);
    }
}

void UniqueKeys::replace(int r, QByteArrayView k, bool null) {
    if (!slots_.empty())
        for (std::size_t i = slot_of(key(r));; i = (i + 1) & (slots_.size() - 1)) {
            const std::uint32_t s = slots_[i];
            if (s == kEmpty) break;
            if (s == std::uint32_t(r + 1)) {
                slots_[i] = kRemoved;
                break;
            }
        }
    // The old key's bytes stay in the arena and still count in its size().
    keys_[std::size_t(r)] = arena_.add(k);
    if (!null) insert(r);
}

} // namespace vx::jet::write
