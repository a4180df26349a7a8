/*
 * Reads and writes fixed-width unsigned integers at a raw char pointer in little-endian order, one
 * byte at a time, so neither alignment nor host byte order matters. It also appends such integers
 * to a growing QByteArray. Floats and doubles are copied as raw host bytes. One big-endian 32-bit
 * append serves formats that store the high byte first.
 */
#pragma once
// Little- and big-endian integer access on byte buffers, used by every page encoder.

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace vx::jet::write {

constexpr int kPageSize = 4096;

inline std::uint16_t get_u16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Each byte goes through unsigned char, so a byte of 0x80 or more adds its value instead of a
    // sign-extended negative; bytes 34 12 give 0x1234.
    return std::uint16_t(b[0] | (b[1] << 8));
}
inline std::uint32_t get_u24(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16);
}
inline std::uint32_t get_u32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}
// Only the low 16 bits of v are stored; higher bits are dropped silently.
inline void put_u16(char* p, std::uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}
inline void put_u24(char* p, std::uint32_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
}
inline void put_u32(char* p, std::uint32_t v) {
    put_u16(p, v & 0xFFFF);
    put_u16(p + 2, v >> 16);
}
inline void put_f64(char* p, double v) {
    std::memcpy(p, &v, 8);
} // hosts are little-endian
inline double get_f64(const char* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void put_f32(char* p, float v) {
    std::memcpy(p, &v, 4);
}
inline float get_f32(const char* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void append_u8(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF));
}
inline void append_u16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void append_u32(QByteArray& b, std::uint32_t v) {
    append_u16(b, v & 0xFFFF);
    append_u16(b, v >> 16);
}
inline void append_be32(QByteArray& b, std::uint32_t v) {
    b.append(char(v >> 24));
    b.append(char((v >> 16) & 0xFF));
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}

// A row pointer as it appears in TDEFs and usage-map references: row byte, then page.
inline std::uint32_t row_pointer(std::uint32_t page, std::uint32_t row) {
    // The page is shifted up 8 bits and the row fills the low byte: page 5, row 3 gives 0x503. Row
    // must be below 256, and the page's top 8 bits are lost.
    return (page << 8) | row;
}

} // namespace vx::jet::write
