#include "services/jet/write/row_store.h"

#include <QHashFunctions>

#include <cstring>

namespace vx::jet::write {

ByteArena::Ref ByteArena::add(QByteArrayView bytes) {
    const std::size_t length = std::size_t(bytes.size());
    Q_ASSERT(length <= std::size_t(kMaxLength));
    if (used_ + length > kBlock) {
        // Not zeroed: the block's memory is only taken up as it fills.
        blocks_.push_back(std::unique_ptr<char[]>(new char[kBlock]));
        total_ += kBlock - std::min(used_, kBlock);
        used_ = 0;
    }
    const std::uint64_t offset = std::uint64_t(blocks_.size() - 1) * kBlock + used_;
    if (length) std::memcpy(blocks_.back().get() + used_, bytes.data(), length);
    used_ += length;
    total_ += length;
    return (offset << 16) | length;
}

QByteArrayView ByteArena::view(Ref r) const {
    const std::uint64_t offset = r >> 16;
    const qsizetype length = qsizetype(r & 0xFFFF);
    if (length == 0) return QByteArrayView("", 0);
    return QByteArrayView(blocks_[std::size_t(offset / kBlock)].get() + offset % kBlock, length);
}

std::size_t UniqueKeys::slot_of(QByteArrayView key) const {
    return qHashBits(key.data(), std::size_t(key.size()), 0) & (slots_.size() - 1);
}

void UniqueKeys::grow() {
    std::vector<std::uint32_t> old;
    old.swap(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), kEmpty);
    taken_ = 0;
    for (std::uint32_t s : old)
        if (s != kEmpty && s != kRemoved) insert(int(s - 1));
}

void UniqueKeys::insert(int r) {
    if ((taken_ + 1) * 10 > slots_.size() * 7) grow();
    std::size_t i = slot_of(key(r));
    while (slots_[i] != kEmpty && slots_[i] != kRemoved)
        i = (i + 1) & (slots_.size() - 1);
    if (slots_[i] == kEmpty) ++taken_;
    slots_[i] = std::uint32_t(r + 1);
}

void UniqueKeys::append(QByteArrayView key, bool null) {
    keys_.push_back(arena_.add(key));
    if (!null) insert(int(keys_.size() - 1));
}

int UniqueKeys::find(QByteArrayView k) const {
    if (slots_.empty()) return -1;
    for (std::size_t i = slot_of(k);; i = (i + 1) & (slots_.size() - 1)) {
        const std::uint32_t s = slots_[i];
        if (s == kEmpty) return -1;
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
    keys_[std::size_t(r)] = arena_.add(k);
    if (!null) insert(r);
}

} // namespace vx::jet::write
