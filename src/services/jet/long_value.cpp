/*
 * Turns a memo or OLE reference into the value's bytes. The top two bits of the first word pick
 * the storage: bytes inline after the 12-byte reference, one LVAL row, or a chain of rows where
 * each row names the next.
 */
#include "services/jet/long_value.h"

#include <unordered_set>

namespace vx::jet {

QByteArray read_long_value(const PageFile& file, ByteView ref) {
    // An empty value may come without a reference at all.
    if (ref.empty()) return {};
    const std::uint32_t word = ref.u32(0);
    const std::uint32_t length = word & 0x3FFFFFFF;
    const std::uint32_t kind = word & 0xC0000000;
    // A zero length returns empty for the single-row and chain kinds without reading any page. An
    // inline zero length falls through to the next line and yields an empty slice.
    if (length == 0 && kind != 0x80000000) return {};
    // Example: the word 0x80000005 means inline with length 5, so the bytes are read at offsets 12
    // to 16.
    if (kind == 0x80000000) return ref.sub(12, length, "an inline memo").bytes();

    const RowPointer first = RowPointer::from_u32(ref.u32(4));
    if (kind == 0x40000000) {
        const PageFile::Slot s = file.row_at(first);
        return s.bytes.sub(0, length, "a memo").bytes();
    }
    if (kind != 0) throw FormatError(QStringLiteral("a memo reference has an unknown kind"));

    // Every chunk holds at least one byte, so a chain longer than the value would need
    // more rows than the file has.
    QByteArray out;
    // Every row pointer visited is recorded, so a chain that returns to an earlier row throws
    // instead of looping forever.
    std::unordered_set<std::uint32_t> seen;
    RowPointer next = first;
    while (static_cast<std::uint32_t>(out.size()) < length) {
        if (next.is_null())
            throw FormatError(QStringLiteral("a memo's page chain ends before its stated length"));
        if (!seen.insert(next.to_u32()).second)
            throw FormatError(QStringLiteral("a memo's page chain runs in a circle"));
        const PageFile::Slot s = file.row_at(next);
        if (s.bytes.size() < 4) throw FormatError(QStringLiteral("a memo chunk is too short"));
        next = RowPointer::from_u32(s.bytes.u32(0));
        // The first four bytes of a chunk are the next pointer. The rest counts towards the value,
        // capped at what is still missing, so any excess in the last chunk is ignored.
        const std::size_t want = std::min<std::size_t>(s.bytes.size() - 4, length - out.size());
        // A chunk that adds nothing and ends the chain means the stated length can never be
        // reached.
        if (want == 0 && next.is_null())
            throw FormatError(QStringLiteral("a memo's page chain ends before its stated length"));
        out.append(reinterpret_cast<const char*>(s.bytes.data()) + 4, static_cast<qsizetype>(want));
    }
    return out;
}

} // namespace vx::jet
