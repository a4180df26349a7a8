// Reading speed of the Access engine against mdbtools' mdb-export on the same file.
//
//   bench_jet_read [--rows N] [--source FILE TABLE] [--keep PATH]
//
// Builds a large database from a sample file: the source table's rows are packed onto
// new data pages appended to the file, as many as needed for N rows, and the table's
// owned-pages map becomes a reference map over them. Then it times, best of three:
//   engine   Database::open + read_rows (every value decoded)
//   engine   the same, plus value_to_text on every value (what a grid load does)
//   mdbtools mdb-export FILE TABLE > /dev/null
// Run by hand; never from ctest.

#include "services/jet/jet_database.h"
#include "services/jet/table_scan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace vx::jet;

namespace {

// Writes v little-endian at byte offset at. The bytes must already exist in b.
void put_u16(QByteArray& b, qsizetype at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void put_u32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The source file with its table grown to at least `rows` rows.
QByteArray grow_table(const QByteArray& source, const QString& table, qint64 rows, QString* error) {
    OpenError open_error;
    // Opens the source from memory with an empty password.
    auto db = Database::open_bytes(source, QString(), &open_error, error);
    if (!db) return {};
    // Pages are copied and patched as raw bytes below, so a source with a nonzero database key is
    // refused.
    if (db->page_file().header().database_key != 0) {
        *error = QStringLiteral("encoded databases are not supported as a source");
        return {};
    }
    const CatalogEntry* entry = db->find_table(table);
    if (!entry) {
        *error = QStringLiteral("no table %1").arg(table);
        return {};
    }
    const PageFile& file = db->page_file();
    const Layout& l = file.layout();
    const int ps = l.page_size;
    const TableDef& def = db->table_def(*entry);
    std::vector<QByteArray> source_rows;
    // Every live row of the source table is kept as raw bytes, to be repeated on the new pages.
    scan_rows(file, def, [&](ByteView row) {
        source_rows.push_back(row.bytes());
        return true;
    });
    if (source_rows.empty()) {
        *error = QStringLiteral("the source table has no rows");
        return {};
    }

    // out starts as an exact copy. New pages are appended after the last one, and the map and TDEF
    // are patched at their original offsets.
    QByteArray out = source;
    // Starts with the table's existing data pages, so the rebuilt map marks them too.
    std::vector<std::uint32_t> pages = table_data_pages(file, def);
    qint64 written = qint64(source_rows.size());
    std::size_t next_row = 0;
    // Each pass appends one data page. Bytes 0 and 1 are set to 0x01 and the owning TDEF page goes
    // at offset 4. Rows are packed downward from the page's end, and their offsets go into the
    // slot table upward from l.data_slots.
    while (written < rows) {
        QByteArray page(ps, '\0');
        page[0] = 0x01;
        page[1] = 0x01;
        put_u32(page, 4, def.tdef_page);
        int count = 0;
        int end = ps;
        // At most 255 rows fit on a page, because a row pointer keeps the slot in one byte.
        while (count < 255) {
            const QByteArray& r = source_rows[next_row];
            const int table_end = l.data_slots + 2 * (count + 1);
            // The page stops when the next row would overlap the slot table grown by one entry.
            // For example, with ps 4096, data_slots 14 and 100-byte rows, after 40 rows end is 96
            // and table_end is 96, so 96 minus 100 falls short and the page holds 40.
            if (end - r.size() < table_end) break;
            end -= int(r.size());
            std::memcpy(page.data() + end, r.constData(), std::size_t(r.size()));
            put_u16(page, l.data_slots + 2 * count, std::uint16_t(end));
            ++count;
            // Rows cycle through the source, wrapping to the first after the last.
            next_row = (next_row + 1) % source_rows.size();
        }
        put_u16(page, l.data_row_count, std::uint16_t(count));
        // Bytes 2 and 3 take the free space between the slot table and the lowest row.
        put_u16(page, 2, std::uint16_t(end - (l.data_slots + 2 * count)));
        // The new page's number is the current file length in pages, since it is appended at the
        // end.
        pages.push_back(std::uint32_t(out.size() / ps));
        out += page;
        // written can pass rows by up to one page's worth, because only whole pages are added.
        written += count;
    }

    // One bitmap page per 8 * (page size - 4) pages, named by the reference map row.
    const std::uint32_t per_bitmap = std::uint32_t(ps - 4) * 8;
    // The number of bitmap pages needed to cover the highest page number. For example, with
    // 4096-byte pages per_bitmap is 32736, so page 40000 needs 2.
    const std::uint32_t slots_needed = pages.back() / per_bitmap + 1;
    const PageFile::Slot map = file.row_at(def.owned_map);
    // The map row holds one type byte, then four bytes per bitmap page.
    if (1 + 4 * slots_needed > map.bytes.size()) {
        *error = QStringLiteral("the table's map row cannot address that many pages");
        return {};
    }
    // The map row's offset within the file, found from its pointer into the page file's bytes. The
    // same offset is valid in out.
    const qsizetype map_at = qsizetype(
        map.bytes.data() - reinterpret_cast<const std::uint8_t*>(file.bytes().constData()));
    std::memset(out.data() + map_at, 0, map.bytes.size());
    // The old map is cleared, and its first byte is set to 0x01 for a reference map.
    out[map_at] = 0x01;
    for (std::uint32_t k = 0; k < slots_needed; ++k) {
        QByteArray bitmap(ps, '\0');
        bitmap[0] = 0x05;
        bitmap[1] = 0x01;
        // Each owned page in this bitmap's range sets its bit. For example, page 10 in bitmap 0
        // sets bit 2 of byte 5 (offset 4 plus 10/8).
        for (std::uint32_t p : pages)
            if (p / per_bitmap == k)
                bitmap[4 + (p % per_bitmap) / 8] =
                    char(bitmap[4 + (p % per_bitmap) / 8] | (1 << (p % 8)));
        // The map's k-th entry names the bitmap page about to be appended.
        put_u32(out, map_at + 1 + 4 * k, std::uint32_t(out.size() / ps));
        out += bitmap;
    }
    // The TDEF's row count, for readers that trust it.
    put_u32(out, qsizetype(def.tdef_page) * ps + l.tdef_row_count, std::uint32_t(written));
    return out;
}

// Runs three times and keeps the fastest wall time in seconds. A failing run returns -1 at once.
template <typename F> double best_of_three(F run) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run()) return -1;
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    qint64 rows = 500000;
    QString source = QStringLiteral(VX_SHARED_DIR "/fixtures/mdb/testV2000.mdb");
    QString table = QStringLiteral("Table1");
    QString keep;
    // An unknown option, or one missing its values, prints usage and exits with 2.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--source") && i + 2 < args.size()) {
            source = args[++i];
            table = args[++i];
        } else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else {
            std::fputs("usage: bench_jet_read [--rows N] [--source FILE TABLE] [--keep PATH]\n",
                       stderr);
            return 2;
        }
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(source));
        return 1;
    }
    QString error;
    // An empty result means failure, with the reason left in error.
    const QByteArray big = grow_table(in.readAll(), table, rows, &error);
    if (big.isEmpty()) {
        std::fprintf(stderr, "cannot build the test file: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    // Without --keep, the file lives in a temporary directory that is removed when dir goes out of
    // scope.
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.mdb")) : keep;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(big) != big.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    out.close();

    qint64 counted = 0;
    // One engine pass reopens the file each time, so opening is timed too. counted keeps the last
    // pass's row count for the rates printed below.
    auto engine = [&](bool as_text) {
        OpenError e;
        QString m;
        auto db = Database::open(path, QString(), &e, &m);
        if (!db) return false;
        counted = 0;
        qint64 chars = 0;
        const bool ok = db->read_rows(
            table,
            [&](std::vector<vx::Value>& row) {
                ++counted;
                if (as_text)
                    for (const vx::Value& v : row)
                        chars += vx::value_to_text(v).size();
                return true;
            },
            &m);
        return ok && chars >= 0;
    };
    const double values_s = best_of_three([&] { return engine(false); });
    const double text_s = best_of_three([&] { return engine(true); });
    // Output goes to the null device. A missing program or a nonzero exit makes mdb_s -1, which is
    // reported as unavailable.
    const double mdb_s = best_of_three([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("mdb-export"), {path, table});
        return p.waitForFinished(-1) && p.exitCode() == 0;
    });

    std::printf("file: %s, %.1f MB, table %s, %lld rows\n", qPrintable(path), big.size() / 1e6,
                qPrintable(table), static_cast<long long>(counted));
    std::printf("engine, values:          %8.3f s  %12.0f rows/s\n", values_s, counted / values_s);
    std::printf("engine, values as text: %8.3f s  %12.0f rows/s\n", text_s, counted / text_s);
    if (mdb_s > 0) {
        std::printf("mdb-export:              %8.3f s  %12.0f rows/s\n", mdb_s, counted / mdb_s);
        std::printf("speed-up: %.1fx (values), %.1fx (as text)\n", mdb_s / values_s,
                    mdb_s / text_s);
    } else {
        std::printf("mdb-export: not available or failed\n");
    }
    return 0;
}
