#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace engine {

// Collects the X errors of requests about another program's windows (which
// may be gone at any moment) instead of letting Xlib's default handler end
// the process. Xlib's handler is process-wide, so ours is installed only for
// the lifetime of a trap, and one trap at a time.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has answered every request made so far; true
    // when one of them failed since the trap was set or last asked.
    bool failed();

private:
    std::unique_lock<std::mutex> lock_;
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

}  // namespace engine
