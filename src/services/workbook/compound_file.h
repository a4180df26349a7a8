#pragma once
// Reader for the OLE2 compound file container that holds .xls workbooks: finds a stream by
// name and returns its bytes. Every sector number and chain is checked, so a damaged file
// gives an error, never a crash or an endless loop.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx::wb {

class CompoundFile {
public:
    // True when `data` starts with the compound file signature.
    static bool has_signature(const QByteArray& data);

    // Parses the header, the allocation tables and the directory. False with a message
    // when the container is damaged.
    bool parse(const QByteArray& data, QString* error);

    // The names of every stream in the directory, in directory order.
    QStringList stream_names() const;
    bool has_stream(const QString& name) const; // name compared without case
    // The bytes of the first stream of that name (compared without case); nullopt with a
    // message when it is missing or its sector chain is damaged. A stream whose sectors
    // follow one another in the file is not copied: the result points into the file, so use
    // it only while this object and the bytes given to parse() are alive.
    std::optional<QByteArray> read_stream(const QString& name, QString* error) const;

private:
    struct Entry {
        QString name;
        int type = 0; // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };
    struct Header; // the fields of the file's first 512 bytes that say where things are

    // The phases of parse(), in order; each reads what the ones before it found.
    static bool read_header(const QByteArray& data, Header* h, QString* error);
    void take_sectors(const QByteArray& data, int sector_shift);
    bool read_fat(const Header& h, QString* error);
    bool read_directory(quint32 first_sector, QString* error);
    void read_mini_stream(const Header& h);

    bool read_chain(const std::vector<quint32>& table, quint32 start, quint64 size, int sector_size,
                    bool mini, QByteArray* out, QString* error) const;
    const char* sector_ptr(quint32 sector) const;
    // The start of a stream's bytes when its sectors lie in the file one after another;
    // null when the chain jumps.
    const char* run_of_sectors(quint32 start, quint64 size) const;
    int sector_size() const { return 1 << sector_shift_; }

    QByteArray data_;
    int sector_shift_ = 9;
    int mini_shift_ = 6;
    quint32 mini_cutoff_ = 4096;
    quint32 sector_count_ = 0; // whole sectors present after the header
    std::vector<quint32> fat_;
    std::vector<quint32> mini_fat_;
    std::vector<Entry> entries_;
    QByteArray mini_stream_;
};

} // namespace vx::wb
