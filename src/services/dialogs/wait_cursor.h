#pragma once
// The wait cursor for the span of a scope, or until restored early (before a message box):
// long loops hold the one thread, so the pointer tells the user to wait.

namespace vx {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void restore();

private:
    bool active_ = true;
};

} // namespace vx
