#include "tests/support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window that window's _NET_SUPPORTING_WM_CHECK names, 0 when none (or
// when the window is gone).
Window supportingWindow(Display* display, Window window, Atom check) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        count == 1 && data != nullptr) {
        named = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) XFree(data);
    return named;
}

// A manager that follows the extended hints names, on the root window, a
// window of its own that names itself the same way; the root's property
// outlives the manager, the manager's window does not.
bool managerAnnounced() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    auto* previous = XSetErrorHandler(ignoreErrors);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = supportingWindow(display, DefaultRootWindow(display), check);
    const bool alive = named != 0 && supportingWindow(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return alive;
}

}  // namespace

WindowManager::WindowManager() {
    if (managerAnnounced()) {
        error_ = "another window manager runs on this display";
        return;
    }
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* arguments[] = {program, noSession, nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, arguments, environ) != 0) {
        pid_ = -1;
        error_ = "cannot start openbox (scripts/setup-deps.sh installs it)";
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (managerAnnounced()) {
            running_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "openbox did not take the display within 10 s";
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The root window keeps naming the manager's window after it is gone,
    // and the system's GLFW then fails an assertion in every later program
    // it starts on this display (it leaves an X error handler grabbed when
    // the named window is missing). Leave the display as it was found.
    if (Display* display = XOpenDisplay(nullptr)) {
        XDeleteProperty(display, DefaultRootWindow(display),
                        XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False));
        XSync(display, False);
        XCloseDisplay(display);
    }
    // The manager's window goes with it; wait for that so a following test
    // sees no manager.
    for (int i = 0; i < 100 && managerAnnounced(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace testsupport
