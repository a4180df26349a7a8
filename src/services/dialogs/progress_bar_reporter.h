/*
 * Throttles Progress updates onto a bar that may be destroyed first.
 */
#pragma once
// Shows a Progress on a QProgressBar.

#include "services/common/progress.h"

#include <QPointer>
#include <QProgressBar>

namespace vx {

class ProgressBarReporter final : public Progress {
public:
    explicit ProgressBarReporter(QProgressBar* bar) : bar_(bar) {}

    void begin(int total) override;
    void advance() override;
    void end() override;

private:
    // QPointer becomes null when the bar is deleted, and each method checks it.
    QPointer<QProgressBar> bar_;
    int step_ = 1;
    int done_ = 0;
};

} // namespace vx
