#pragma once
// Checked little-endian reads from a byte range: a read past the end gives 0 and marks the
// reader, so a parser checks once at the end instead of before every field.

#include <QByteArrayView>

#include <cstdint>

namespace vx::crypto {

class LittleEndian {
public:
    explicit LittleEndian(QByteArrayView bytes) : bytes_(bytes) {}

    std::uint32_t u32(qsizetype at) {
        if (at < 0 || at + 4 > bytes_.size()) {
            overrun_ = true;
            return 0;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }
    std::uint16_t u16(qsizetype at) {
        if (at < 0 || at + 2 > bytes_.size()) {
            overrun_ = true;
            return 0;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at;
        return std::uint16_t(p[0] | p[1] << 8);
    }
    QByteArrayView bytes(qsizetype at, qsizetype length) {
        if (at < 0 || length < 0 || at > bytes_.size() || length > bytes_.size() - at) {
            overrun_ = true;
            return {};
        }
        return bytes_.sliced(at, length);
    }
    qsizetype size() const { return bytes_.size(); }
    bool overrun() const { return overrun_; }

private:
    QByteArrayView bytes_;
    bool overrun_ = false;
};

} // namespace vx::crypto
