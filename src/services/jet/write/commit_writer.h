#pragma once
// The default way a commit reaches the disk: the new bytes go to a temporary file in the
// same folder ("<database>." and six letters or digits), are flushed to the disk, and the
// temporary file is renamed over the database. Each step can be made to fail in tests,
// which must then find the database untouched. A commit cut off by a crash or a power
// failure can leave its temporary file behind; the next opening removes it.

#include "services/jet/write/jet_writer.h"

#include <QFile>
#include <QFileDevice>

#include <functional>

namespace vx::jet::write {

class AtomicFileWriter : public CommitWriter {
public:
    // Called before each step (0 = create the temporary file, 1.. = each chunk written,
    // then flush, then rename); returning false makes that step fail. Writes that follow
    // each other are gathered into chunks of `chunk` bytes.
    using StepHook = std::function<bool(int step)>;
    explicit AtomicFileWriter(StepHook hook = {}, qsizetype chunk = kChunk)
        : hook_(std::move(hook)), chunk_(chunk) {}
    ~AtomicFileWriter() override;

    bool begin(const QString& path, QString* error) override;
    bool write(qint64 offset, const char* data, qint64 length, QString* error) override;
    bool finish(QString* error) override;
    void abort() override;

    static constexpr qsizetype kChunk = 256 * 1024;

private:
    bool allowed() { return !hook_ || hook_(step_++); }
    bool fail(const QString& why, QString* error);
    bool write_pending(QString* error);

    StepHook hook_;
    qsizetype chunk_;
    int step_ = 0;
    QString shown_path_; // as the caller named it
    QString path_;       // the file replaced: a link's target
    QFile file_;
    QByteArray pending_; // consecutive bytes not yet written
    qint64 pending_at_ = 0;
};

// Whether `file_name` (a name, no folder) is a temporary file a commit to `database_name`
// would create.
bool is_commit_temp_name(const QString& file_name, const QString& database_name);
// Removes the temporary files that interrupted commits to `path` left in its folder: names
// of that form holding nothing, or the start of an Access database. Anything else of a
// similar name (the user's own files, folders, links) stays.
void remove_commit_leftovers(const QString& path);

// Why a file operation failed, in words for the user.
QString file_error_reason(const QFileDevice& file);

} // namespace vx::jet::write
