/*
 * Records the first mapping of a chosen window from the events the root window delivers. The
 * constructor subscribes; waitForFirstMap() then alternates between draining the event queue and
 * sleeping on the connection until firstMap_ is set or time runs out. Once set, firstMap_ stays,
 * so later calls return the same result at once.
 */
#include "tests/support/MapWatch.h"

#include <X11/Xlib.h>
#include <poll.h>

namespace testsupport {

MapWatch::MapWatch(const std::string& name, long pid, const char* displayName)
    : probe_(displayName), name_(name), pid_(pid) {
    if (!probe_.connected()) return;
    XSelectInput(probe_.display(), DefaultRootWindow(probe_.display()), SubstructureNotifyMask);
    // The round trip ensures the server has handled the subscription before the constructor
    // returns, so a window created afterwards is reported. False keeps events that are already
    // queued.
    XSync(probe_.display(), False);
}

std::optional<MapWatch::FirstMap> MapWatch::waitForFirstMap(std::chrono::milliseconds limit) {
    if (!probe_.connected()) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!firstMap_) {
        // Xlib may already hold events it has read off the socket, and poll() would not see those,
        // so the queue is drained before each sleep.
        handlePendingEvents();
        if (firstMap_) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // A negative timeout would make poll() wait forever, so the loop ends here first.
        if (left.count() <= 0) break;
        // Sleep on the connection itself: the picture is read the moment the
        // map is reported, before the window's owner could draw again.
        pollfd connection{ConnectionNumber(probe_.display()), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    return firstMap_;
}

void MapWatch::handlePendingEvents() {
    Display* display = probe_.display();
    while (!firstMap_ && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case CreateNotify: {
                const XCreateWindowEvent& created = event.xcreatewindow;
                geometries_[created.window] =
                    X11Probe::Geometry{created.x, created.y, static_cast<unsigned>(created.width),
                                       static_cast<unsigned>(created.height)};
                break;
            }
            case ConfigureNotify: {
                const XConfigureEvent& configured = event.xconfigure;
                // The latest event wins: created at 0,0, then configured to 100,50, then mapped
                // gives 100,50.
                geometries_[configured.window] =
                    X11Probe::Geometry{configured.x, configured.y, static_cast<unsigned>(configured.width),
                                       static_cast<unsigned>(configured.height)};
                break;
            }
            case MapNotify: {
                const Window window = event.xmap.window;
                if (probe_.windowName(window) != name_) break;
                if (pid_ != 0) {
                    // With a pid set, a window that lacks this property is passed over too.
                    const auto owner = probe_.cardinalProperty(window, "_NET_WM_PID");
                    if (owner.empty() || owner[0] != static_cast<unsigned long>(pid_)) break;
                }
                FirstMap map;
                map.window = window;
                map.picture = probe_.capture(window);
                const auto known = geometries_.find(window);
                // A window created before the subscription may have no recorded geometry, so the
                // server is asked instead.
                map.geometry = known != geometries_.end() ? known->second : probe_.geometry(window);
                firstMap_ = map;
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace testsupport
