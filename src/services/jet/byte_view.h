#pragma once
// Little-endian reads over a span of bytes that never step outside it. Every decoder in
// the engine reads through these, so a length or offset taken from a damaged file turns
// into a FormatError instead of a read past the buffer.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vx::jet {

// Raised by the decoders for anything the file should not contain; caught at the
// Database boundary and turned into a "damaged file" message.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteView(const QByteArray& b)
        : data_(reinterpret_cast<const std::uint8_t*>(b.constData())),
          size_(static_cast<std::size_t>(b.size())) {}

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    bool contains(std::size_t offset, std::size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    void require(std::size_t offset, std::size_t length, const char* what) const {
        if (!contains(offset, length))
            throw FormatError(QStringLiteral("%1 lies outside its page (offset %2, length %3)")
                                  .arg(QLatin1String(what))
                                  .arg(offset)
                                  .arg(length));
    }

    ByteView sub(std::size_t offset, std::size_t length, const char* what = "field") const {
        require(offset, length, what);
        return ByteView(data_ + offset, length);
    }
    ByteView from(std::size_t offset) const {
        require(offset, 0, "field");
        return ByteView(data_ + offset, size_ - offset);
    }

    std::uint8_t u8(std::size_t at) const {
        require(at, 1, "byte");
        return data_[at];
    }
    std::uint16_t u16(std::size_t at) const {
        require(at, 2, "word");
        return static_cast<std::uint16_t>(data_[at] | (data_[at + 1] << 8));
    }
    std::uint32_t u24(std::size_t at) const {
        require(at, 3, "page number");
        return data_[at] | (data_[at + 1] << 8) | (std::uint32_t(data_[at + 2]) << 16);
    }
    std::uint32_t u32(std::size_t at) const {
        require(at, 4, "double word");
        return data_[at] | (data_[at + 1] << 8) | (data_[at + 2] << 16) |
               (std::uint32_t(data_[at + 3]) << 24);
    }
    std::uint64_t u64(std::size_t at) const { return u32(at) | (std::uint64_t(u32(at + 4)) << 32); }
    double f64(std::size_t at) const {
        const std::uint64_t bits = u64(at);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float f32(std::size_t at) const {
        const std::uint32_t bits = u32(at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    QByteArray bytes() const {
        return QByteArray(reinterpret_cast<const char*>(data_), static_cast<qsizetype>(size_));
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A row's address: a data page and a slot on it. On disk it is one little-endian double
// word with the slot in the low byte and the page in the upper three bytes; TDEF map
// pointers use exactly this form.
struct RowPointer {
    std::uint32_t page = 0;
    std::uint8_t row = 0;

    static RowPointer from_u32(std::uint32_t v) { return {v >> 8, std::uint8_t(v & 0xFF)}; }
    std::uint32_t to_u32() const { return (page << 8) | row; }
    bool is_null() const { return page == 0 && row == 0; }
    friend bool operator==(const RowPointer&, const RowPointer&) = default;
};

} // namespace vx::jet
