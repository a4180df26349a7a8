/*
 * Holds a database's bytes either as a private file mapping or as a caller's QByteArray. data_ and
 * size_ always describe whichever of the two is in use.
 */
#include "services/jet/file_bytes.h"

namespace vx::jet {

FileBytes::FileBytes(QByteArray held) : held_(std::move(held)) {
    // Read through the array as given: reading never needs a copy of the caller's bytes.
    data_ = const_cast<char*>(held_.constData());
    size_ = held_.size();
}

char* FileBytes::data() {
    // For a held array, data() detaches it and refreshes data_, because detaching may move the
    // buffer. A mapping already writes to private pages, so data_ stays as it is.
    if (!file_) data_ = held_.data();
    return data_;
}

bool FileBytes::map(const QString& path, FileBytes* out, QString* message) {
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (message) *message = file->errorString();
        return false;
    }
    const qint64 size = file->size();
    uchar* at = size > 0 ? file->map(0, size, QFileDevice::MapPrivateOption) : nullptr;
    if (!at) {
        if (message) *message = size > 0 ? file->errorString() : QStringLiteral("empty file");
        return false;
    }
    FileBytes b;
    b.file_ = std::move(file);
    // file_ keeps the QFile open, and with it the mapping that data_ points into.
    b.data_ = reinterpret_cast<char*>(at);
    b.size_ = size;
    *out = std::move(b);
    return true;
}

} // namespace vx::jet
