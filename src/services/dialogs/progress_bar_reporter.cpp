#include "progress_bar_reporter.h"

#include <algorithm>

namespace vx {

void ProgressBarReporter::begin(int total) {
    // About two hundred visible steps: setting the bar for every row would repaint it tens
    // of thousands of times.
    step_ = std::max(1, total / 200);
    done_ = 0;
    if (!bar_) return;
    // A range of 0 to 0 would turn the bar into a busy indicator that never stops.
    bar_->setRange(0, std::max(1, total));
    bar_->setValue(0);
}

void ProgressBarReporter::advance() {
    ++done_;
    if (bar_ && done_ % step_ == 0) bar_->setValue(std::min(done_, bar_->maximum()));
}

void ProgressBarReporter::end() {
    done_ = 0;
    if (bar_) bar_->setValue(0);
}

} // namespace vx
