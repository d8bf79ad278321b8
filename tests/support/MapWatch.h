#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "tests/support/X11Probe.h"

namespace testsupport {

// Follows the display's top-level windows from the moment it is made, on a
// connection of its own: their creation, moves, resizes and mappings as the
// root window reports them. For the first window named name (of process
// pid, when given) that is mapped, it keeps where the window was at that
// moment, by the events (not by asking later, when it may have moved), and
// the picture the server gave back as soon as the map was reported.
class MapWatch {
public:
    struct FirstMap {
        unsigned long window = 0;
        X11Probe::Geometry geometry;
        X11Probe::Capture picture;
    };

    // displayName: as for X11Probe; null: $DISPLAY.
    explicit MapWatch(const std::string& name, long pid = 0, const char* displayName = nullptr);
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool connected() const { return probe_.connected(); }
    // The pid is known only once the process is started.
    void setPid(long pid) { pid_ = pid; }
    // Handles the events as they arrive until that window has been mapped or
    // the limit has passed; empty then. A limit guards against hangs.
    std::optional<FirstMap> waitForFirstMap(std::chrono::milliseconds limit);

private:
    void handlePendingEvents();

    X11Probe probe_;
    std::string name_;
    long pid_ = 0;
    // Where each window is, as the events told it.
    std::map<unsigned long, X11Probe::Geometry> geometries_;
    std::optional<FirstMap> firstMap_;
};

}  // namespace testsupport
