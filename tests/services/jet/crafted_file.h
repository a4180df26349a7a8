#pragma once
// Helpers that build small databases in memory or patch copies of the sample files, so a
// test can show one fault without a real file hiding it.

#include "services/crypto/rc4.h"
#include "services/jet/page_file.h"
#include "services/jet/page_key.h"
#include "support/fixtures.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstring>

namespace vx::jet::test {

inline QByteArray read_fixture(const QString& name) {
    QFile f(vx::test::fixture_path(QStringLiteral("mdb/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void put_u16(QByteArray& b, qsizetype at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void put_u32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline std::uint32_t get_u32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(std::uint8_t(b[at + i])) << (8 * i);
    return v;
}
inline std::uint16_t get_u16(const QByteArray& b, qsizetype at) {
    return std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}

// Changes a field inside the header's obfuscated region: the stored bytes are XORed
// with the difference between the old and the new plain value.
inline void patch_plain_header(QByteArray& file, qsizetype at, const QByteArray& plain_new) {
    QByteArray plain = file.left(4096);
    PageFile::apply_header_mask(reinterpret_cast<std::uint8_t*>(plain.data()), 0x18 + 128);
    for (qsizetype i = 0; i < plain_new.size(); ++i)
        file[at + i] = char(file[at + i] ^ plain[at + i] ^ plain_new[i]);
}

// A minimal Jet 4 file: a header page with a plain (all-zero) obfuscated region, then
// the given pages, each padded to 4096 bytes.
inline QByteArray make_jet4_file(const std::vector<QByteArray>& pages) {
    QByteArray page0(4096, '\0');
    static const char sig[] = "\x00\x01\x00\x00Standard Jet DB";
    std::memcpy(page0.data(), sig, sizeof sig - 1);
    page0[0x14] = 1;
    PageFile::apply_header_mask(reinterpret_cast<std::uint8_t*>(page0.data()), 0x18 + 128);
    QByteArray out = page0;
    for (QByteArray p : pages) {
        p.resize(4096, '\0');
        out += p;
    }
    return out;
}

// A Jet 4 data page owned by `tdef` holding `rows` (slot 0 first).
inline QByteArray make_data_page(std::uint32_t tdef, const std::vector<QByteArray>& rows) {
    QByteArray p(4096, '\0');
    p[0] = 0x01;
    p[1] = 0x01;
    put_u32(p, 4, tdef);
    put_u16(p, 12, std::uint16_t(rows.size()));
    qsizetype end = 4096;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const qsizetype start = end - rows[i].size();
        std::memcpy(p.data() + start, rows[i].constData(), std::size_t(rows[i].size()));
        put_u16(p, 14 + 2 * qsizetype(i), std::uint16_t(start));
        end = start;
    }
    return p;
}

} // namespace vx::jet::test
