#pragma once
// The default way a commit reaches the disk: the new bytes go to a temporary file in the
// same folder, are flushed, and the temporary file is renamed over the database. Each step
// can be made to fail in tests, which must then find the database untouched.

#include "services/jet/write/jet_writer.h"

#include <functional>

namespace vx::jet::write {

class AtomicFileWriter : public CommitWriter {
public:
    // Called before each step (0 = create the temporary file, 1.. = each chunk written,
    // then flush, then rename); returning false makes that step fail.
    using StepHook = std::function<bool(int step)>;
    explicit AtomicFileWriter(StepHook hook = {}, qsizetype chunk = kChunk)
        : hook_(std::move(hook)), chunk_(chunk) {}

    bool replace(const QString& path, const QByteArray& bytes, QString* error) override;

    static constexpr qsizetype kChunk = 1 << 20;

private:
    StepHook hook_;
    qsizetype chunk_;
};

}  // namespace vx::jet::write
