#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// An X server of the test's own (Xvfb) with a screen of a chosen size and,
// when dpi is given, the desktop's font resolution published the way desktop
// settings do (the root window's RESOURCE_MANAGER, "Xft.dpi"), which is what
// programs read as the screen's content scale: 96 is unscaled, 192 twice.
// The server picks a free display number itself, so tests running side by
// side never race for one. Stopped with the object.
class XvfbServer {
public:
    XvfbServer(int width, int height, int dpi = 0);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !name_.empty(); }
    // ":N"; empty when the server did not come up (error() says why).
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;

    void start(int width, int height);
    bool publishDpi(int dpi);
};

}  // namespace testsupport
