#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// A real window manager (Debian's Openbox) on the test display for the
// lifetime of the object, for tests whose behaviour depends on one
// (minimising, moves the manager may adjust). Started with no session
// manager and its default configuration; stopped and waited for on
// destruction.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True once the manager announced itself on the root window.
    bool running() const { return running_; }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
    std::string error_;
};

}  // namespace testsupport
