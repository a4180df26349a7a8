#pragma once
// Little-endian reads from a byte range. Reads past the end give 0, so a parser that
// checks lengths once per structure can never step outside its buffer.

#include <QtGlobal>

#include <cstring>

namespace vx::wb {

class ByteReader {
public:
    ByteReader(const char* data, qsizetype size) : p_(data), n_(size) {}

    qsizetype size() const { return n_; }
    const char* data() const { return p_; }
    bool has(qsizetype at, qsizetype count) const {
        return at >= 0 && count >= 0 && at <= n_ && count <= n_ - at;
    }

    quint8 u8(qsizetype at) const { return has(at, 1) ? quint8(p_[at]) : 0; }
    quint16 u16(qsizetype at) const {
        return has(at, 2) ? quint16(quint8(p_[at]) | quint8(p_[at + 1]) << 8) : 0;
    }
    quint32 u32(qsizetype at) const {
        return has(at, 4) ? quint32(u16(at)) | quint32(u16(at + 2)) << 16 : 0;
    }
    quint64 u64(qsizetype at) const {
        return has(at, 8) ? quint64(u32(at)) | quint64(u32(at + 4)) << 32 : 0;
    }
    double f64(qsizetype at) const {
        const quint64 bits = u64(at);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const char* p_;
    qsizetype n_;
};

} // namespace vx::wb
