// X11: the bytes go into the property "_LORNFELL_COPYDATA" of the target
// window (type "_LORNFELL_COPYDATA", format 8), then a ClientMessage of that
// type tells the window they are there: l[0] the sender's window, l[1] the
// data word, l[2] the byte count. The client reads the property when the
// message arrives.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "engine/base/Log.h"
#include "engine/platform/ClientWindowMessage.h"
#include "engine/platform/x11/X11ErrorTrap.h"

namespace engine {

namespace {

constexpr const char* kMessageAtom = "_LORNFELL_COPYDATA";

}  // namespace

bool sendDataToWindow(NativeWindowHandle target, NativeWindowHandle sender, uint32_t dataWord,
                      const std::vector<uint8_t>& bytes) {
    if (target == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        log("sendDataToWindow: no X display");
        return false;
    }
    bool sent = false;
    {
        // The target may be gone: that is its business, not a reason to end.
        X11ErrorTrap trap(display);
        Window window = static_cast<Window>(target);
        Atom atom = XInternAtom(display, kMessageAtom, False);
        XChangeProperty(display, window, atom, atom, 8, PropModeReplace, bytes.data(),
                        static_cast<int>(bytes.size()));

        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(sender);
        event.xclient.data.l[1] = static_cast<long>(dataWord);
        event.xclient.data.l[2] = static_cast<long>(bytes.size());
        XSendEvent(display, window, False, NoEventMask, &event);
        // Round trip: the property and the message have reached the server and
        // any error about them has been reported before we look.
        sent = !trap.failed();
    }
    XCloseDisplay(display);
    if (!sent)
        log("sendDataToWindow: window %lu did not accept the message", static_cast<unsigned long>(target));
    return sent;
}

}  // namespace engine
