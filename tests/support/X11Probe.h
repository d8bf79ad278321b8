#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

// A second connection to the X display for looking at windows from outside
// and for feeding real input through the XTest extension. Window ids are
// X11 window ids.
class X11Probe {
public:
    struct Geometry {
        int x = 0;  // relative to the root window
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
    };

    // displayName: an X display such as ":97"; null: $DISPLAY.
    explicit X11Probe(const char* displayName = nullptr);
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool connected() const { return display_ != nullptr; }
    Display* display() const { return display_; }

    // A top-level window whose WM_NAME is name (and, when pid is given,
    // whose _NET_WM_PID is pid), also inside a window manager's frame; 0
    // when there is none.
    unsigned long findWindowByName(const std::string& name, long pid = 0);
    Geometry geometry(unsigned long window);
    // Mapped, with all its ancestors: on screen unless covered.
    bool isViewable(unsigned long window);
    std::string windowName(unsigned long window);
    // The _MOTIF_WM_HINTS property (flags, functions, decorations, input
    // mode, status); empty when the window has none.
    std::vector<long> motifHints(unsigned long window);
    // A 32-bit CARDINAL property such as _NET_WM_ICON; empty when absent.
    std::vector<unsigned long> cardinalProperty(unsigned long window, const char* name);

    // What a window manager sends when the user closes the window.
    void sendDeleteWindow(unsigned long window);
    // Asks the window manager to close the window (what a task bar's close
    // item does); the manager then sends the window its close message.
    void askManagerToClose(unsigned long window);
    // The window the window manager names active on the root window
    // (_NET_ACTIVE_WINDOW); 0 when none.
    unsigned long activeWindow();
    // False when the server refused (the window is gone or not viewable).
    bool focus(unsigned long window);
    // Sets WM_STATE the way a window manager does when it iconifies (3) or
    // restores (1) a window.
    void setWmState(unsigned long window, long state);

    // What the window shows now, read from the X server: one 0xRRGGBB word
    // per pixel, row by row from the top; empty when it cannot be read.
    struct Capture {
        unsigned width = 0;
        unsigned height = 0;
        std::vector<uint32_t> pixels;
        uint32_t at(unsigned x, unsigned y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    };
    Capture capture(unsigned long window);

    // A window of one colour (0xRRGGBB) over rect, above every other and
    // outside any window manager's control; 0 when the server refused.
    unsigned long cover(const Geometry& rect, uint32_t colour);
    // Unmaps and destroys a window this probe made.
    void destroyWindow(unsigned long window);

    // Real input through XTest, in root coordinates.
    void movePointer(int x, int y);
    void pressButton(unsigned button);
    void releaseButton(unsigned button);
    // A key by its keysym name ("F4", "Alt_L").
    void pressKey(const char* keysym);
    void releaseKey(const char* keysym);

    // X errors on this connection are recorded, never fatal: the code of the
    // last one, 0 when none happened since the last call.
    int takeLastError();

private:
    Display* display_ = nullptr;
};

// The channels of a captured 0xRRGGBB pixel.
inline int red(uint32_t pixel) {
    return static_cast<int>((pixel >> 16) & 0xFF);
}
inline int green(uint32_t pixel) {
    return static_cast<int>((pixel >> 8) & 0xFF);
}
inline int blue(uint32_t pixel) {
    return static_cast<int>(pixel & 0xFF);
}

// Polls condition (calling pump before each try) until it holds or the
// limit has passed; returns whether it held. A limit guards against hangs,
// it is not a measurement.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               const std::function<void()>& pump = {});

}  // namespace testsupport
