// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "engine/platform/ClientWindowMessage.h"
#include "engine/platform/DesktopWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace {

// A client program's window on the test display, waiting for the message.
class ClientWindow : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running, but TearDown still runs, hence its check for
    // a null display.
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        if (!display_) GTEST_SKIP() << "no X display";
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
        atom_ = XInternAtom(display_, "_LORNFELL_COPYDATA", False);
        // Xlib only queues the creation request; the server must know the window before the
        // engine, which is given nothing but its id, looks for it.
        XSync(display_, False);
    }
    void TearDown() override {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom atom_ = 0;
};

TEST_F(ClientWindow, ReceivesTheBytesAsPropertyAndTheMessageThatAnnouncesThem) {
    std::vector<uint8_t> bytes(528);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(engine::sendDataToWindow(window_, 0x1234, 1, bytes));

    XEvent event;
    // This does not wait: the message must already have been delivered when sendDataToWindow
    // returns. No event mask is selected on the window, so the message arrives because this
    // connection created it.
    ASSERT_TRUE(XCheckTypedWindowEvent(display_, window_, ClientMessage, &event));
    EXPECT_EQ(event.xclient.message_type, atom_);
    EXPECT_EQ(event.xclient.format, 32);
    EXPECT_EQ(event.xclient.data.l[0], 0x1234);
    EXPECT_EQ(event.xclient.data.l[1], 1);
    EXPECT_EQ(event.xclient.data.l[2], 528);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length limit counts 32-bit units, so 1024 allows 4096 bytes and the 528 come back in one
    // read. With format 8 the returned count is in bytes.
    ASSERT_EQ(XGetWindowProperty(display_, window_, atom_, 0, 1024, False, AnyPropertyType, &type, &format,
                                 &count, &after, &data),
              Success);
    EXPECT_EQ(type, atom_);
    EXPECT_EQ(format, 8);
    ASSERT_EQ(count, 528u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + count), bytes);
    XFree(data);
}

TEST_F(ClientWindow, MissingWindowIsReportedWithoutEndingTheProcess) {
    // The id was valid once and the sync makes sure it no longer is. Xlib's default error handler
    // exits the process on a bad window, so the engine has to turn that error into a false result.
    Window gone = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display_, gone);
    XSync(display_, False);
    EXPECT_FALSE(engine::sendDataToWindow(gone, 1, 1, std::vector<uint8_t>(4)));
    EXPECT_FALSE(engine::sendDataToWindow(0, 1, 1, std::vector<uint8_t>(4)));
}

// Without a window manager (the test display has none unless a test starts
// one) the window is mapped, raised and focused directly; with Openbox the
// manager does it (tests/launcher, the second launcher).
TEST_F(ClientWindow, IsBroughtForwardWithoutAManagerOrReportedGone) {
    // A new window starts unmapped, so the viewable state below can only come from the call.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display_, window_, &attributes));
    ASSERT_EQ(attributes.map_state, IsUnmapped);
    std::string error;
    ASSERT_TRUE(engine::bringWindowForward(window_, &error)) << error;
    ASSERT_TRUE(XGetWindowAttributes(display_, window_, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    EXPECT_EQ(focus, window_);

    Window gone = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display_, gone);
    XSync(display_, False);
    // The same string served the successful call; the failure must leave its own text there, with
    // the window id in decimal.
    EXPECT_FALSE(engine::bringWindowForward(gone, &error));
    EXPECT_EQ(error, "window " + std::to_string(gone) + " does not exist");
}

}  // namespace
