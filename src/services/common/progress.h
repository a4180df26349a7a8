#pragma once
// How far a long piece of work has come. Procedures report through it; the main window
// shows it on its progress bar and tests record it.

namespace vx {

class Progress {
public:
    virtual ~Progress() = default;
    // A new piece of work of `total` steps (0 when there is nothing to do).
    virtual void begin(int total) = 0;
    // One more step done.
    virtual void advance() = 0;
    // The work is over, finished or not: back to the resting state.
    virtual void end() = 0;
};

} // namespace vx
