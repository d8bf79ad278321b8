// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/2d/Director.h"
#include "src/ExitNotification.h"
#include "src/HelloWorldScene.h"

#include <X11/Xlib.h>

namespace {

// The comparison covers the whole buffer, so a stray nonzero byte between the three set offsets
// fails too. The last one, 524, starts the final four bytes of the 528.
TEST(ExitNotification, PayloadLayout) {
    std::vector<uint8_t> payload = exit_notification::buildPayload();
    ASSERT_EQ(payload.size(), 528u);
    std::vector<uint8_t> expected(528, 0);
    expected[0] = 1;
    expected[4] = '1';
    expected[524] = 1;
    EXPECT_EQ(payload, expected);
}

TEST(ExitNotification, WindowIdReadWithAtoiRules) {
    struct Case {
        const char* text;
        long long id;
    };
    // Leading blanks and a sign are accepted, reading stops at the first non-digit ("  42x" gives
    // 42), and text without digits gives 0. A number too big for 32 bits is expected as
    // 4294967295, not wrapped round.
    const Case cases[] = {{"1234", 1234},
                          {"  42x", 42},
                          {"+7", 7},
                          {"-3", -3},
                          {"abc", 0},
                          {"", 0},
                          {"99999999999", 4294967295LL}};
    for (const Case& c : cases) EXPECT_EQ(exit_notification::parseWindowId(c.text), c.id) << c.text;
}

// Runs inside a copy of this test program started with launch arguments, so
// that the scene reads them from its own command line as the launcher does.
TEST(ExitNotificationChild, CloseButtonPath) {
    if (!std::getenv("LORNFELL_EXIT_CHILD")) GTEST_SKIP() << "only in the started copy";
    // No package host: the scene's install flow stops at once.
    HelloWorld* scene = HelloWorld::create(
        engine::extension::PackageSettings::read([](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "LORNFELL_PACKAGE_HOST") return std::string();
            return std::nullopt;
        }));
    ASSERT_NE(scene, nullptr);
    scene->on_sure_to_exit_game();
}

TEST(ExitNotification, ClientWindowReceivesThePayloadFromTheCloseButtonPath) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no X display";
    Window client = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    Atom atom = XInternAtom(display, "_LORNFELL_COPYDATA", False);
    // The window must exist on the server before the child, on its own connection, sends to it;
    // until this call the request may still sit in Xlib's buffer.
    XSync(display, False);

    std::string winid = "--winid:" + std::to_string(client);
    pid_t child = fork();
    if (child == 0) {
        // Set after the fork, so the parent's own environment stays unchanged.
        setenv("LORNFELL_EXIT_CHILD", "1", 1);
        execl("/proc/self/exe", "exit_notification_child", "--gtest_filter=ExitNotificationChild.*",
              "--token=t", winid.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; 127 then fails the exit status check in the parent.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    XEvent event;
    // This check does not block, hence the wait for the child first. A skipped child test would
    // also exit with 0, so the message is the real proof that the close path ran.
    ASSERT_TRUE(XCheckTypedWindowEvent(display, client, ClientMessage, &event));
    EXPECT_EQ(event.xclient.message_type, atom);
    EXPECT_EQ(event.xclient.data.l[1], 1);
    EXPECT_EQ(event.xclient.data.l[2], 528);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units: 1024 allows 4096 bytes, enough to read the payload in one
    // call.
    ASSERT_EQ(XGetWindowProperty(display, client, atom, 0, 1024, False, AnyPropertyType, &type, &format,
                                 &count, &after, &data),
              Success);
    ASSERT_EQ(count, 528u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + count), exit_notification::buildPayload());
    XFree(data);
    XDestroyWindow(display, client);
    XCloseDisplay(display);
}

}  // namespace
