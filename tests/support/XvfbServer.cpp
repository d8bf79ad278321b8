/*
 * Runs Xvfb as a child process, learns its display number through a pipe and can then publish a
 * font resolution on its root window. A non-empty name_ is the only sign of success; on failure
 * error_ holds the reason. The child is tracked separately in pid_, so the destructor stops it
 * even when startup failed halfway.
 */
#include "tests/support/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace testsupport {

namespace {

// How long the server may take to say which display it took; a guard
// against a hang, not a measurement.
constexpr int kStartLimitMs = 30000;

}  // namespace

XvfbServer::XvfbServer(int width, int height, int dpi) {
    start(width, height);
    // A failed publish clears the name, so running() turns false although the child still lives;
    // the destructor ends it through pid_.
    if (running() && dpi > 0 && !publishDpi(dpi)) name_.clear();
}

XvfbServer::~XvfbServer() {
    // pid_ is -1 when nothing was forked, and kill with -1 would signal every process this user
    // may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child, so no zombie stays behind; a signal that interrupts the wait only
    // repeats it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

void XvfbServer::start(int width, int height) {
    int pipeFds[2];
    // Both ends close on exec, so other programs this process starts do not inherit them and hold
    // the pipe open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(pipeFds[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The write end stays open across exec: the server writes the
        // display number it took into it.
        ::fcntl(pipeFds[1], F_SETFD, 0);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (number.empty() || number.back() != '\n') {
        // Worked out anew on each pass, so partial reads and interrupted polls cannot stretch the
        // total limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error_ = "Xvfb did not name its display within " + std::to_string(kStartLimitMs) + " ms";
            break;
        }
        pollfd poller{pipeFds[0], POLLIN, 0};
        // A timeout and an interrupted poll both return to the top, where the deadline decides.
        if (::poll(&poller, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[16];
        const ssize_t got = ::read(pipeFds[0], chunk, sizeof chunk);
        // End of file means that no write end is left: the exec failed or the server died. This
        // works only because the parent closed its own copy above.
        if (got <= 0) {
            error_ = "Xvfb ended before naming its display (is it installed?)";
            break;
        }
        // The number may come in pieces, such as "1" and then "23" with the newline; only the
        // newline proves it complete.
        number.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    // Drops the newline, so "99\n" becomes ":99".
    if (error_.empty()) name_ = ":" + number.substr(0, number.size() - 1);
}

bool XvfbServer::publishDpi(int dpi) {
    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) {
        error_ = "cannot connect to " + name_;
        return false;
    }
    // What a desktop's settings daemon (or xrdb) leaves on the root window;
    // -noreset keeps it after this connection closes.
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    // Makes sure the server has stored the property before any program started afterwards reads
    // it.
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace testsupport
