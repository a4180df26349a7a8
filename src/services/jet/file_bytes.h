#pragma once
// The bytes of a database file as the page layer sees them: either mapped from the file
// (nothing is copied until a page is written to) or held in a byte array the caller gave.
//
// A mapping is private: pages changed in memory (the decoding of an encoded database)
// become copies of this process and never reach the file.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace vx::jet {

class FileBytes {
public:
    FileBytes() = default;
    FileBytes(QByteArray held); // NOLINT: a byte array is file bytes as they stand

    // Maps the whole file; false with `message` when it cannot be opened or mapped (an
    // empty file, a file system without mappings), in which case the caller may read it.
    static bool map(const QString& path, FileBytes* out, QString* message);

    qsizetype size() const { return size_; }
    const char* constData() const { return data_; }
    // Writable; on a mapping the pages written to become private copies, and a held
    // array shared with the caller is copied first.
    char* data();
    char operator[](qsizetype at) const { return data_[at]; }
    QByteArray left(qsizetype n) const { return QByteArray(data_, std::min(n, size_)); }
    bool is_mapped() const { return file_ != nullptr; }

private:
    QByteArray held_;
    std::shared_ptr<QFile> file_; // keeps the mapping alive; copies share it and its bytes
    char* data_ = nullptr;
    qsizetype size_ = 0;
};

} // namespace vx::jet
