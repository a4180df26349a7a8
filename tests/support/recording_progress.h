#pragma once
// A Progress that remembers what a procedure reported.

#include "services/common/progress.h"

#include <QList>

namespace vx::test {

struct RecordingProgress final : Progress {
    QList<int> totals;    // each begin()
    QList<int> positions; // the position after each advance(), and 0 at each end()
    int position = 0;

    void begin(int total) override {
        totals << total;
        position = 0;
    }
    void advance() override { positions << ++position; }
    void end() override {
        position = 0;
        positions << 0;
    }
};

} // namespace vx::test
