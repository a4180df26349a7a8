#pragma once
// Reads the members of a zip archive held in memory (the container of .xlsx files).
// Stored and deflated members; sizes are checked against caps before anything is
// inflated, so a zip bomb gives an error, not an exhausted machine.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace vx::wb {

class ZipArchive {
public:
    // Reads the central directory. False with a message when it is missing or damaged.
    bool parse(const QByteArray& data, QString* error);
    bool contains(const QString& name) const;
    // The member's bytes, inflated; nullopt with a message when it is missing, damaged,
    // encrypted, or larger than `max_size`.
    std::optional<QByteArray> read(const QString& name, qsizetype max_size, QString* error) const;
    // The member's bytes handed to `sink` in slices as they are inflated, the last one
    // flagged; the sink returns false to stop early. False with a message when the member
    // is missing, damaged or larger than `max_size` (a stop by the sink is no failure).
    // The checksum is verified once the whole member has gone through.
    using Sink = std::function<bool(const char* data, qsizetype size, bool last)>;
    bool stream(const QString& name, qsizetype max_size, const Sink& sink, QString* error) const;
    // The size the directory gives for the member; -1 when it is missing.
    qint64 stated_size(const QString& name) const;

private:
    struct Member {
        quint16 method = 0;
        quint16 flags = 0;
        quint32 crc = 0;
        quint64 compressed = 0;
        quint64 size = 0;
        quint64 local_offset = 0;
    };
    // Where the member's stored bytes start, after checking the sizes it states.
    const Member* locate(const QString& name, qsizetype max_size, const char** start,
                         QString* error) const;
    QByteArray data_;
    QHash<QString, Member> members_; // names folded to lower case
};

} // namespace vx::wb
