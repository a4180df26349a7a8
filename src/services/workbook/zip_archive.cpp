/*
 * Indexes a zip archive held in memory and hands out its stored or deflated members. parse() keeps
 * a copy of the bytes, finds the end record, follows a Zip64 locator when one is present, and
 * records each central-directory entry under its lower-cased name. locate() checks one member's
 * flags, sizes and local header and returns where its data starts. stream() builds on locate() to
 * feed that data to a sink in 256 KiB slices, verifying the checksum before the final slice, and
 * read() gathers those slices into one array. All the lookups rely on an earlier successful
 * parse().
 */
#include "zip_archive.h"

#include "byte_reader.h"

#include <zlib.h>

namespace vx::wb {

bool ZipArchive::parse(const QByteArray& data, QString* error) {
    data_ = data;
    members_.clear();
    const ByteReader r(data.constData(), data.size());
    // The end-of-central-directory record sits in the last 22 + 65535 bytes.
    qsizetype eocd = -1;
    // Scans backwards from the last offset where a 22-byte record fits, going at most 65535 bytes
    // further back (the longest archive comment), and the first match from the end wins. A file
    // shorter than 22 bytes never enters the loop and fails.
    for (qsizetype at = data.size() - 22; at >= 0 && at >= data.size() - 22 - 65535; --at) {
        if (r.u32(at) == 0x06054B50) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0) {
        *error = QStringLiteral("the zip directory is missing (file cut short?)");
        return false;
    }
    // These fixed fields of the end record are replaced by the Zip64 end record's values when one
    // is found.
    quint64 count = r.u16(eocd + 10);
    quint64 dir_size = r.u32(eocd + 12);
    quint64 dir_offset = r.u32(eocd + 16);
    // Zip64: the locator sits just before the end record.
    if (eocd >= 20 && r.u32(eocd - 20) == 0x07064B50) {
        const quint64 at = r.u64(eocd - 12);
        // The Zip64 record is used only if all 56 of its bytes lie inside the data and its
        // signature matches; otherwise the 16- and 32-bit values stand.
        if (at + 56 <= quint64(data.size()) && r.u32(qsizetype(at)) == 0x06064B50) {
            count = r.u64(qsizetype(at) + 32);
            dir_size = r.u64(qsizetype(at) + 40);
            dir_offset = r.u64(qsizetype(at) + 48);
        }
    }
    // Written as a subtraction so that a huge stated offset plus size cannot wrap around and pass
    // the check.
    if (dir_offset > quint64(data.size()) || dir_size > quint64(data.size()) - dir_offset) {
        *error = QStringLiteral("the zip directory lies outside the file");
        return false;
    }
    qsizetype at = qsizetype(dir_offset);
    const qsizetype end = qsizetype(dir_offset + dir_size);
    for (quint64 i = 0; i < count; ++i) {
        // Each entry has 46 fixed bytes. A stated count larger than the number of entries present
        // hits this check instead of reading past the directory.
        if (at + 46 > end || r.u32(at) != 0x02014B50) {
            *error = QStringLiteral("the zip directory is damaged");
            return false;
        }
        Member m;
        m.flags = r.u16(at + 8);
        m.method = r.u16(at + 10);
        m.crc = r.u32(at + 16);
        m.compressed = r.u32(at + 20);
        m.size = r.u32(at + 24);
        const int name_len = r.u16(at + 28);
        const int extra_len = r.u16(at + 30);
        const int comment_len = r.u16(at + 32);
        m.local_offset = r.u32(at + 42);
        if (at + 46 + name_len + extra_len + comment_len > end) {
            *error = QStringLiteral("the zip directory is damaged");
            return false;
        }
        // Names are lower-cased so that lookups ignore case. A name listed twice keeps the later
        // entry, because insert replaces the earlier one.
        const QString name = QString::fromUtf8(data.constData() + at + 46, name_len).toLower();
        // Zip64 extra field: the 64-bit values follow for each field saturated above.
        qsizetype x = at + 46 + name_len;
        const qsizetype x_end = x + extra_len;
        // Walks the extra field's id/length blocks until fewer than 4 bytes remain.
        while (x + 4 <= x_end) {
            const quint16 id = r.u16(x);
            const quint16 len = r.u16(x + 2);
            if (id == 0x0001) {
                qsizetype f = x + 4;
                // The Zip64 block holds values only for the fields saturated at 0xFFFFFFFF, in the
                // order size, compressed size, offset, so f advances only past fields actually
                // taken. With only the offset saturated, for example, the offset is the block's
                // first 8 bytes.
                if (m.size == 0xFFFFFFFF && f + 8 <= x + 4 + len) m.size = r.u64(f), f += 8;
                if (m.compressed == 0xFFFFFFFF && f + 8 <= x + 4 + len)
                    m.compressed = r.u64(f), f += 8;
                if (m.local_offset == 0xFFFFFFFF && f + 8 <= x + 4 + len) m.local_offset = r.u64(f);
            }
            x += 4 + len;
        }
        members_.insert(name, m);
        at += 46 + name_len + extra_len + comment_len;
    }
    return true;
}

bool ZipArchive::contains(const QString& name) const {
    return members_.contains(name.toLower());
}

qint64 ZipArchive::stated_size(const QString& name) const {
    auto it = members_.constFind(name.toLower());
    // Clamped so that a 64-bit size from a Zip64 field cannot turn negative as a qint64.
    return it == members_.cend() ? -1 : qint64(std::min<quint64>(it->size, quint64(INT64_MAX)));
}

const ZipArchive::Member* ZipArchive::locate(const QString& name, qsizetype max_size,
                                             const char** start, QString* error) const {
    auto it = members_.constFind(name.toLower());
    if (it == members_.cend()) {
        *error = QStringLiteral("%1 is missing from the archive").arg(name);
        return nullptr;
    }
    const Member& m = *it;
    const ByteReader r(data_.constData(), data_.size());
    // Bit 0 of the general-purpose flags marks the member as encrypted.
    if (m.flags & 0x01) {
        *error = QStringLiteral("%1 is encrypted").arg(name);
        return nullptr;
    }
    // The stated size is checked against the cap before anything is inflated, and stream() later
    // rejects real output that goes past the stated size.
    if (m.size > quint64(max_size)) {
        *error = QStringLiteral("%1 is too large to read").arg(name);
        return nullptr;
    }
    const quint64 lo = m.local_offset;
    if (lo > quint64(data_.size()) || quint64(data_.size()) - lo < 30 ||
        r.u32(qsizetype(lo)) != 0x04034B50) {
        *error = QStringLiteral("%1 is damaged").arg(name);
        return nullptr;
    }
    // The data starts after the 30-byte local header plus the local header's own name and extra
    // lengths, which may differ from the central entry's.
    const quint64 at = lo + 30 + r.u16(qsizetype(lo) + 26) + r.u16(qsizetype(lo) + 28);
    if (at > quint64(data_.size()) || m.compressed > quint64(data_.size()) - at) {
        *error = QStringLiteral("%1 is cut short").arg(name);
        return nullptr;
    }
    if (m.method == 0 && m.compressed != m.size) {
        *error = QStringLiteral("%1 is damaged").arg(name);
        return nullptr;
    }
    // Deflate cannot shrink data by more than about 1:1032; a member claiming more is
    // damaged or hostile.
    if (m.method == 8 && m.size / 1032 > m.compressed + 1) {
        *error = QStringLiteral("%1 is damaged").arg(name);
        return nullptr;
    }
    if (m.method != 0 && m.method != 8) {
        *error = QStringLiteral("%1 uses an unknown compression method").arg(name);
        return nullptr;
    }
    *start = data_.constData() + at;
    return &m;
}

bool ZipArchive::stream(const QString& name, qsizetype max_size, const Sink& sink,
                        QString* error) const {
    const char* src = nullptr;
    const Member* m = locate(name, max_size, &src, error);
    if (!m) return false;
    // A running CRC-32, started from zlib's initial value and extended over every slice produced.
    uLong crc = crc32_z(0, nullptr, 0);
    auto checked = [&](bool complete) {
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION // lets a fuzzer's changes reach the XML
        // Called only for the final slice and before the sink sees it, so a sink never receives
        // the end of a member whose checksum fails.
        if (complete && crc != m->crc) {
            *error = QStringLiteral("%1 is damaged (checksum mismatch)").arg(name);
            return false;
        }
#else
        Q_UNUSED(complete);
#endif
        return true;
    };
    constexpr qsizetype kSlice = 256 * 1024;
    // Stored members, and any member stating size 0, are passed straight from the archive bytes.
    // The do-while makes a zero-size member still reach the sink once, as an empty last slice.
    if (m->method == 0 || m->size == 0) {
        qsizetype at = 0;
        const qsizetype size = qsizetype(m->size);
        do {
            const qsizetype take = std::min(kSlice, size - at);
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(src + at), size_t(take));
            const bool last = at + take == size;
            if (last && !checked(true)) return false;
            // A sink that wants no more ends the pass without error, and the checksum is then
            // never checked.
            if (!sink(src + at, take, last)) return true;
            at += take;
        } while (at < size);
        return true;
    }
    z_stream z{};
    // Negative window bits select raw deflate, because zip members carry no zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        *error = QStringLiteral("cannot inflate %1").arg(name);
        return false;
    }
    // Frees the inflate state on every return path below.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    QByteArray slice(kSlice, Qt::Uninitialized);
    quint64 in_left = m->compressed;
    quint64 out_total = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
    for (;;) {
        if (z.avail_in == 0 && in_left > 0) {
            // avail_in is a uInt, so the compressed input is offered in pieces of at most 2^30
            // bytes.
            z.avail_in = uInt(std::min<quint64>(in_left, 1u << 30));
            in_left -= z.avail_in;
        }
        z.next_out = reinterpret_cast<Bytef*>(slice.data());
        z.avail_out = uInt(kSlice);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qsizetype got = kSlice - qsizetype(z.avail_out);
        out_total += quint64(got);
        // Fails on any zlib result other than Z_OK or Z_STREAM_END, on output passing the stated
        // size (which locate() bounded by max_size), or on a call that produced nothing after all
        // input was consumed. That last case would otherwise loop forever on a truncated stream.
        if ((rc != Z_OK && rc != Z_STREAM_END) || out_total > m->size ||
            (rc == Z_OK && got == 0 && z.avail_in == 0 && in_left == 0)) {
            *error = QStringLiteral("%1 is damaged (its compressed data does not inflate to "
                                    "the size the directory gives)")
                         .arg(name);
            return false;
        }
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(slice.constData()), size_t(got));
        const bool last = rc == Z_STREAM_END;
        // At stream end the total must equal the stated size exactly and the checksum must match
        // before the last slice reaches the sink.
        if (last) {
            if (out_total != m->size) {
                *error = QStringLiteral("%1 is damaged (its compressed data does not inflate "
                                        "to the size the directory gives)")
                             .arg(name);
                return false;
            }
            if (!checked(true)) return false;
        }
        if (!sink(slice.constData(), got, last)) return true;
        if (last) return true;
    }
}

std::optional<QByteArray> ZipArchive::read(const QString& name, qsizetype max_size,
                                           QString* error) const {
    const char* src = nullptr;
    const Member* m = locate(name, max_size, &src, error);
    if (!m) return std::nullopt;
    QByteArray out;
    // The reservation uses the stated size, which locate() has already held to max_size.
    out.reserve(qsizetype(m->size));
    const bool ok = stream(
        name, max_size,
        [&](const char* data, qsizetype size, bool) {
            out.append(data, size);
            return true;
        },
        error);
    if (!ok) return std::nullopt;
    return out;
}

} // namespace vx::wb
