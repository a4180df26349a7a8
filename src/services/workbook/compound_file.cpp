/*
 * Parses a compound file held in memory and reads its named streams. parse() must come first: it
 * reads the header, pads the data to whole sectors, builds the FAT from the header and DIFAT,
 * reads the directory through that FAT, then loads the mini FAT and mini stream from the root
 * entry. read_stream() serves a large stream straight out of data_ when its sectors run in order,
 * otherwise copies it through the FAT, or through the mini FAT out of mini_stream_ when it is
 * under the cutoff. Chain walks check bounds and loops.
 */
#include "compound_file.h"

#include "byte_reader.h"

#include <vector>

namespace vx::wb {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderFatSlots = 109; // FAT sector numbers the header itself holds
constexpr int kEntrySize = 128;      // bytes of one directory entry
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

} // namespace

struct CompoundFile::Header {
    int sector_shift = 9;
    int mini_shift = 6;
    quint32 fat_sectors = 0;
    quint32 first_dir = 0;
    quint32 mini_cutoff = 0;
    quint32 first_mini_fat = 0;
    quint32 mini_fat_sectors = 0;
    quint32 first_difat = 0;
    quint32 difat_count = 0;
    quint32 fat_slots[kHeaderFatSlots] = {};
};

bool CompoundFile::has_signature(const QByteArray& data) {
    return data.size() >= 8 && memcmp(data.constData(), kSignature, 8) == 0;
}

const char* CompoundFile::sector_ptr(quint32 sector) const {
    if (sector >= sector_count_) return nullptr;
    // With 512-byte sectors, sector 0 starts at byte 512 and sector 3 at 2048; take_sectors padded
    // data_, so each sector below sector_count_ is whole.
    return data_.constData() + (qsizetype(sector) + 1) * sector_size();
}

bool CompoundFile::read_chain(const std::vector<quint32>& table, quint32 start, quint64 size,
                              int sector_size, bool mini, QByteArray* out, QString* error) const {
    out->clear();
    // A chain can never be longer than the table that describes it; that bound alone
    // stops a loop, the visited marks say where it was.
    std::vector<bool> visited(table.size(), false);
    const quint64 limit = quint64(table.size()) * quint64(sector_size);
    // A size the table cannot cover is refused before reserve() could be asked for it.
    if (size > limit) {
        *error = QStringLiteral("a stream is larger than the file that holds it");
        return false;
    }
    out->reserve(qsizetype(size));
    quint32 sector = start;
    // Example: 1000 bytes in 512-byte sectors take 512 then 488 bytes; the last sector's link is
    // never followed, so it need not be an end marker.
    while (quint64(out->size()) < size) {
        if (sector >= table.size()) {
            *error = QStringLiteral("a stream's sector chain ends early or leaves the file");
            return false;
        }
        if (visited[sector]) {
            *error = QStringLiteral("a stream's sector chain runs in a loop");
            return false;
        }
        visited[sector] = true;
        const qsizetype want =
            qsizetype(std::min<quint64>(quint64(sector_size), size - quint64(out->size())));
        if (mini) {
            const qsizetype at = qsizetype(sector) * sector_size;
            if (at + want > mini_stream_.size()) {
                *error = QStringLiteral("a small stream lies outside the mini stream");
                return false;
            }
            out->append(mini_stream_.constData() + at, want);
        } else {
            const char* p = sector_ptr(sector);
            if (!p) {
                *error = QStringLiteral("a stream's sector lies beyond the end of the file");
                return false;
            }
            out->append(p, want);
        }
        sector = table[sector];
    }
    return true;
}

bool CompoundFile::parse(const QByteArray& data, QString* error) {
    // Clearing first keeps a failed parse from leaving an earlier file's entries. The order
    // matters: sector size before sectors, FAT before the directory chain it links, directory
    // before the mini stream its root entry starts.
    entries_.clear();
    fat_.clear();
    mini_fat_.clear();
    mini_stream_.clear();
    Header h;
    data_ = data;
    if (!read_header(data, &h, error)) return false;
    take_sectors(data, h.sector_shift);
    mini_shift_ = h.mini_shift;
    mini_cutoff_ = h.mini_cutoff;
    if (!read_fat(h, error) || !read_directory(h.first_dir, error)) return false;
    read_mini_stream(h);
    return true;
}

bool CompoundFile::read_header(const QByteArray& data, Header* h, QString* error) {
    if (!has_signature(data) || data.size() < 512) {
        *error = QStringLiteral("not a compound file");
        return false;
    }
    // Reads stop at the 512-byte header even with 4096-byte sectors; the 109 FAT slots from 0x4C
    // end exactly at byte 512.
    const ByteReader r(data.constData(), 512);
    h->sector_shift = r.u16(0x1E);
    h->mini_shift = r.u16(0x20);
    if (h->sector_shift != 9 && h->sector_shift != 12) {
        *error = QStringLiteral("unknown sector size in the compound file header");
        return false;
    }
    // A mini sector can be no larger than a sector.
    if (h->mini_shift < 2 || h->mini_shift > h->sector_shift) {
        *error = QStringLiteral("unknown mini sector size in the compound file header");
        return false;
    }
    h->fat_sectors = r.u32(0x2C);
    h->first_dir = r.u32(0x30);
    h->mini_cutoff = r.u32(0x38);
    h->first_mini_fat = r.u32(0x3C);
    h->mini_fat_sectors = r.u32(0x40);
    h->first_difat = r.u32(0x44);
    h->difat_count = r.u32(0x48);
    for (int i = 0; i < kHeaderFatSlots; ++i)
        h->fat_slots[i] = r.u32(0x4C + 4 * i);
    return true;
}

// Sector n starts at (n + 1) sectors into the file: the header occupies one whole sector
// (512 bytes are used of a 4096-byte one).
void CompoundFile::take_sectors(const QByteArray& data, int sector_shift) {
    sector_shift_ = sector_shift;
    const int size = sector_size();
    // Example: an 1800-byte file with 512-byte sectors has a 1288-byte body, three sectors and 248
    // zero bytes appended.
    const qsizetype body = data.size() - size;
    // A file cut in the middle of its last sector keeps that partial sector readable.
    sector_count_ = body > 0 ? quint32((body + size - 1) / size) : 0;
    if (body > 0 && body % size != 0) data_.append(QByteArray(size - body % size, '\0'));
}

// The FAT: its sector numbers, 109 in the header and the rest in a chain of DIFAT
// sectors, then the table those sectors hold.
bool CompoundFile::read_fat(const Header& h, QString* error) {
    // Keeps a damaged header from asking for more FAT sectors than could exist.
    if (h.fat_sectors > sector_count_) {
        *error =
            QStringLiteral("the compound file header counts more FAT sectors than the file has");
        return false;
    }
    const int size = sector_size();
    std::vector<quint32> fat_list;
    for (int i = 0; i < kHeaderFatSlots && fat_list.size() < h.fat_sectors; ++i)
        fat_list.push_back(h.fat_slots[i]);
    // 127 FAT sector numbers per DIFAT sector with 512-byte sectors, 1023 with 4096-byte ones.
    const int per_difat = size / 4 - 1; // the last slot links to the next DIFAT sector
    std::vector<bool> difat_seen(sector_count_, false);
    quint32 difat_sector = h.first_difat;
    for (quint32 n = 0; n < h.difat_count && fat_list.size() < h.fat_sectors; ++n) {
        const char* p = sector_ptr(difat_sector);
        // !p is tested first: a non-null pointer proves difat_sector is below sector_count_, the
        // size of difat_seen.
        if (!p || difat_seen[difat_sector]) {
            *error = QStringLiteral("the compound file's DIFAT chain is damaged");
            return false;
        }
        difat_seen[difat_sector] = true;
        const ByteReader d(p, size);
        for (int i = 0; i < per_difat && fat_list.size() < h.fat_sectors; ++i)
            fat_list.push_back(d.u32(4 * i));
        difat_sector = d.u32(4 * per_difat);
    }
    if (fat_list.size() < h.fat_sectors) {
        *error = QStringLiteral("the compound file's FAT sector list is incomplete");
        return false;
    }
    fat_.reserve(size_t(h.fat_sectors) * size_t(size / 4));
    for (quint32 s : fat_list) {
        const char* p = sector_ptr(s);
        if (!p) {
            *error = QStringLiteral("a FAT sector lies beyond the end of the file");
            return false;
        }
        const ByteReader f(p, size);
        for (int i = 0; i < size / 4; ++i)
            fat_.push_back(f.u32(4 * i));
    }
    // Entries for sectors the file does not have can only lead outside it.
    if (fat_.size() > sector_count_) fat_.resize(sector_count_);
    // From here fat_.size() is at most sector_count_, so any sector a FAT walk accepts has a
    // non-null sector_ptr.
    return true;
}

// The directory: a chain of sectors of 128-byte entries, read to the chain's end. Damage
// after the first sector keeps the entries read before it.
bool CompoundFile::read_directory(quint32 first_sector, QString* error) {
    QByteArray dir;
    std::vector<bool> seen(fat_.size(), false);
    // A free marker or any other number past fat_ fails the bounds test, and a repeated sector is
    // a loop.
    for (quint32 s = first_sector; s != kEndOfChain; s = fat_[s]) {
        if (s >= fat_.size() || seen[s]) {
            if (dir.isEmpty()) {
                *error = QStringLiteral("the compound file's directory cannot be found");
                return false;
            }
            break;
        }
        seen[s] = true;
        dir.append(sector_ptr(s), sector_size());
    }
    for (qsizetype at = 0; at + kEntrySize <= dir.size(); at += kEntrySize) {
        const ByteReader e(dir.constData() + at, kEntrySize);
        Entry entry;
        // The stored length counts bytes including the closing null and is capped at the 64-byte
        // name field: 18 bytes give 8 characters, 0 or 2 give none.
        const int name_bytes = std::min<int>(e.u16(0x40), 64);
        const int chars = std::max(0, name_bytes / 2 - 1);
        entry.name =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData() + at), chars);
        entry.type = e.u8(0x42);
        entry.start = e.u32(0x74);
        // With 512-byte sectors only the low 32 bits of the size are read.
        entry.size = sector_shift_ == 9 ? e.u32(0x78) : e.u64(0x78);
        entries_.push_back(entry);
    }
    // read_mini_stream takes the mini stream's start from entry 0.
    if (entries_.empty() || entries_[0].type != 5) {
        *error = QStringLiteral("the compound file has no root entry");
        return false;
    }
    return true;
}

// The mini stream lives in the root entry's chain, the mini FAT in its own chain. Both are
// only needed by small streams, so damage here is reported when such a stream is read.
void CompoundFile::read_mini_stream(const Header& h) {
    const int size = sector_size();
    QString ignored;
    if (h.mini_fat_sectors > 0 && h.first_mini_fat != kEndOfChain &&
        h.first_mini_fat != kFreeSector) {
        QByteArray mf;
        // Capping at what fat_ can describe lets read_chain's size check pass for an inflated
        // count; a chain that ends early still fails and leaves mini_fat_ empty.
        const quint64 bytes =
            std::min<quint64>(quint64(h.mini_fat_sectors) * size, quint64(fat_.size()) * size);
        if (read_chain(fat_, h.first_mini_fat, bytes, size, false, &mf, &ignored)) {
            const ByteReader m(mf.constData(), mf.size());
            for (qsizetype i = 0; i + 4 <= mf.size(); i += 4)
                mini_fat_.push_back(m.u32(i));
        }
    }
    const Entry& root = entries_[0];
    if (root.start != kEndOfChain && root.start != kNoStream && root.size > 0) {
        // The partial copy is dropped, so small streams then fail in read_chain with their own
        // message.
        if (!read_chain(fat_, root.start, root.size, size, false, &mini_stream_, &ignored))
            mini_stream_.clear();
    }
}

const char* CompoundFile::run_of_sectors(quint32 start, quint64 size) const {
    // Example: 1300 bytes in 512-byte sectors need 3 sectors, so fat_[start] must be start + 1 and
    // fat_[start + 1] start + 2. The bound against fat_.size(), at most sector_count_, keeps the
    // run inside the padded data_.
    const quint64 count = (size + quint64(sector_size()) - 1) >> sector_shift_;
    if (count == 0 || quint64(start) + count > fat_.size()) return nullptr;
    for (quint32 s = start; s + 1 < start + count; ++s)
        if (fat_[s] != s + 1) return nullptr;
    return sector_ptr(start);
}

QStringList CompoundFile::stream_names() const {
    QStringList names;
    for (const Entry& e : entries_)
        if (e.type == 2) names << e.name;
    return names;
}

bool CompoundFile::has_stream(const QString& name) const {
    for (const Entry& e : entries_)
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::optional<QByteArray> CompoundFile::read_stream(const QString& name, QString* error) const {
    for (const Entry& e : entries_) {
        // The first stream entry whose name matches regardless of case is the one read.
        if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (e.size >= mini_cutoff_) {
            // The array points into data_ without a copy, so it is valid only while this
            // CompoundFile lives and data_ is not replaced by another parse.
            if (const char* p = run_of_sectors(e.start, e.size))
                return QByteArray::fromRawData(p, qsizetype(e.size));
        }
        QByteArray out;
        bool ok;
        // A large stream whose sectors are out of order is copied along its chain, which also says
        // where a damaged chain breaks.
        if (e.size < mini_cutoff_) {
            ok = read_chain(mini_fat_, e.start, e.size, 1 << mini_shift_, true, &out, error);
        } else {
            ok = read_chain(fat_, e.start, e.size, sector_size(), false, &out, error);
        }
        if (!ok) return std::nullopt;
        return out;
    }
    *error = QStringLiteral("the stream %1 is missing").arg(name);
    return std::nullopt;
}

} // namespace vx::wb
