/*
 * Holds one sheet's cell texts behind 64-bit references. add() routes each text by length and
 * sharing: a shared long QString is kept once through the pointer index, a shared short one is
 * copied once through the recent-copy cache, texts over kLongestCopied are kept, and the rest are
 * copied into UTF-16 chunks through reserve() then commit(). view() and text() decode a reference,
 * and 0 reads as empty.
 */
#include "cell_texts.h"

#include <QStringDecoder>

#include <algorithm>

namespace vx::wb {

namespace {

// A copied text's reference: its chunk, where it starts in it and its length. A kept
// text's: the top bit and its position among the kept QStrings.
constexpr int kLengthBits = 13;
// Example: chunk 2, start 100, length 5 packs as (2 << 29) | (100 << 13) | 5. Copied lengths stay
// at most kLongestCopied and starts below kLargestChunk, so both fit their fields.
constexpr int kStartBits = 16;
constexpr std::uint64_t kKept = std::uint64_t(1) << 63;
constexpr qsizetype kFirstChunk = 512;
constexpr qsizetype kLargestChunk = qsizetype(1) << kStartBits;

// Takes the high half of the address times an odd constant; the mask needs slot_count to be a
// power of two, which 64 and 256, only ever doubled, are.
std::size_t slot_of(const void* where, std::size_t slot_count) {
    const auto h = std::uint64_t(reinterpret_cast<std::uintptr_t>(where)) * 0x9E3779B97F4A7C15u;
    return std::size_t(h >> 32) & (slot_count - 1);
}

} // namespace

CellTexts::CellTexts() = default;
CellTexts::~CellTexts() = default;
CellTexts::CellTexts(CellTexts&&) noexcept = default;
CellTexts& CellTexts::operator=(CellTexts&&) noexcept = default;

CellTexts::Ref CellTexts::add(const QString& text) {
    if (text.isEmpty()) return 0;
    // Only a QString that owns its characters can be kept; one over static or borrowed
    // characters is copied.
    const bool owned = text.data_ptr().isMutable();
    if (owned && !text.isDetached())
        return text.size() > kLongestShortText ? add_shared(text) : add_short_shared(text);
    if (text.size() > kLongestCopied)
        return add_kept(owned ? text : QString(text.constData(), text.size()));
    return add(QStringView(text));
}

CellTexts::Ref CellTexts::add(QStringView text) {
    if (text.isEmpty()) return 0;
    if (text.size() > kLongestCopied) return add_kept(text.toString());
    std::copy_n(text.utf16(), text.size(), reserve(text.size()));
    return commit(text.size());
}

CellTexts::Ref CellTexts::add_utf8(const char* data, qsizetype size) {
    if (size <= 0) return 0;
    // UTF-8 never takes fewer bytes than UTF-16 takes units.
    if (size > kLongestCopied) return add(QString::fromUtf8(data, size));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    auto* start = reinterpret_cast<QChar*>(reserve(size));
    // Only the units written are committed, so the rest of the reservation stays free: 6 bytes
    // holding two 3-byte characters reserve 6 units and commit 2.
    const QChar* end = decoder.appendToBuffer(start, QByteArrayView(data, size));
    return commit(end - start);
}

QStringView CellTexts::view(Ref ref) const {
    if (ref & kKept) return kept_[std::size_t(ref & 0xFFFFFFFFu)];
    const qsizetype length = qsizetype(ref & ((1u << kLengthBits) - 1));
    if (length == 0) return {};
    const qsizetype start = qsizetype((ref >> kLengthBits) & ((1u << kStartBits) - 1));
    const std::size_t chunk = std::size_t(ref >> (kLengthBits + kStartBits));
    return QStringView(chunks_[chunk].get() + start, length);
}

QString CellTexts::text(Ref ref) const {
    // A kept text comes back as its own QString, sharing its characters.
    if (ref & kKept) return kept_[std::size_t(ref & 0xFFFFFFFFu)];
    const QStringView v = view(ref);
    return v.isEmpty() ? QString() : v.toString();
}

CellTexts::Ref CellTexts::add_shared(const QString& text) {
    if (index_.empty()) index_.assign(64, 0);
    const QChar* where = text.constData();
    // Linear probe up to a free slot. The same address and length mean the same text: kept_ holds
    // that QString, so its characters cannot be freed and reused while the entry lasts.
    for (std::size_t s = slot_of(where, index_.size());; s = (s + 1) & (index_.size() - 1)) {
        const std::uint32_t entry = index_[s];
        if (entry == 0) break;
        const QString& kept = kept_[entry - 1];
        if (kept.constData() == where && kept.size() == text.size()) return kKept | (entry - 1);
    }
    const Ref ref = add_kept(text);
    // Keeps the index at most half full so every probe ends: with 64 slots and 32 texts, the 33rd
    // doubles it first.
    if (std::size_t(indexed_ + 1) * 2 > index_.size()) grow_index();
    std::size_t s = slot_of(where, index_.size());
    while (index_[s] != 0)
        s = (s + 1) & (index_.size() - 1);
    index_[s] = std::uint32_t(ref & 0xFFFFFFFFu) + 1;
    ++indexed_;
    return ref;
}

CellTexts::Ref CellTexts::add_short_shared(const QString& text) {
    // Room for more recent texts as more come, up to 64K entries (1 MB).
    constexpr std::size_t kMostRecent = std::size_t(1) << 16;
    if (recent_.empty()) recent_.resize(256);
    const QChar* where = text.constData();
    const Recent& seen = recent_[slot_of(where, recent_.size())];
    if (seen.where == where && view(seen.ref) == QStringView(text)) return seen.ref;
    const Ref ref = add(QStringView(text));
    // Past twice as many copies as slots, the cache doubles and starts empty.
    if (std::size_t(++recent_added_) > 2 * recent_.size() && recent_.size() < kMostRecent) {
        recent_.assign(recent_.size() * 2, Recent{});
        recent_added_ = 0;
    }
    recent_[slot_of(where, recent_.size())] = {where, ref};
    return ref;
}

CellTexts::Ref CellTexts::add_kept(QString text) {
    kept_.push_back(std::move(text));
    return kKept | std::uint64_t(kept_.size() - 1);
}

void CellTexts::grow_index() {
    std::vector<std::uint32_t> bigger(index_.size() * 2, 0);
    for (const std::uint32_t entry : index_) {
        if (entry == 0) continue;
        std::size_t s = slot_of(kept_[entry - 1].constData(), bigger.size());
        while (bigger[s] != 0)
            s = (s + 1) & (bigger.size() - 1);
        bigger[s] = entry;
    }
    index_ = std::move(bigger);
}

char16_t* CellTexts::reserve(qsizetype units) {
    if (chunks_.empty() || chunk_used_ + units > chunk_size_) {
        // Sizes run 512, 1024 and so on to 65536 units; the old chunk's unused tail is abandoned.
        // Only commit advances chunk_used_, so each reserve must be followed by its commit before
        // the next reserve.
        chunk_size_ = std::max(std::min(chunk_size_ * 2, kLargestChunk), kFirstChunk);
        chunk_size_ = std::max(chunk_size_, units);
        chunks_.push_back(std::make_unique_for_overwrite<char16_t[]>(std::size_t(chunk_size_)));
        chunk_used_ = 0;
    }
    return chunks_.back().get() + chunk_used_;
}

CellTexts::Ref CellTexts::commit(qsizetype units) {
    if (units == 0) return 0;
    const Ref ref = (Ref(chunks_.size() - 1) << (kLengthBits + kStartBits)) |
                    (Ref(chunk_used_) << kLengthBits) | Ref(units);
    chunk_used_ += units;
    return ref;
}

} // namespace vx::wb
