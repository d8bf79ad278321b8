// The real launcher's window seen from outside on the test display: pictures
// captured from the X server while a slow download runs, and real XTest
// clicks on the background and on the close button.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/MapWatch.h"
#include "tests/support/NginxServer.h"
#include "tests/support/X11Probe.h"

// Last: Xlib's macros would otherwise clash with the test framework's names.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using testsupport::blue;
using testsupport::green;
using testsupport::NginxServer;
using testsupport::red;
using testsupport::waitUntil;
using testsupport::X11Probe;

namespace {

constexpr const char* kPackagePath = "vivizizov/1982/lorn_20230317.zip";
// Window pixels per design point for the 1070 x 569 window (the Cover scale).
constexpr double kScale = 2.2291667;
// The bar's centre row: 50 window pixels above the bottom edge.
constexpr unsigned kBarRow = 569 - 50;

// The bar's row left of the gift picture, which sits on the bar's right end
// in the same teal as the fill.
constexpr unsigned kBarFrom = 100;
constexpr unsigned kBarTo = 900;

// Pixels of the bar's filled part on its centre row: the fill is a saturated
// teal, the track a light grey.
unsigned filledPixels(const X11Probe::Capture& capture) {
    unsigned count = 0;
    for (unsigned x = kBarFrom; x < kBarTo; ++x) {
        const uint32_t p = capture.at(x, kBarRow);
        if (green(p) > red(p) + 40) ++count;
    }
    return count;
}

// The leftmost filled pixel on the bar's row, or the width when none is.
unsigned firstFilled(const X11Probe::Capture& capture) {
    for (unsigned x = kBarFrom; x < kBarTo; ++x) {
        const uint32_t p = capture.at(x, kBarRow);
        if (green(p) > red(p) + 40) return x;
    }
    return capture.width;
}

// A picture of the window whose bar has more than filled pixels; an empty
// capture when none came within the limit (the download is paced to last
// over a minute, and each new percent widens the fill by several pixels).
X11Probe::Capture captureWithMoreFill(X11Probe& probe, unsigned long window, unsigned filled) {
    X11Probe::Capture picture;
    const bool grown = waitUntil(
        [&] {
            picture = probe.capture(window);
            return picture.width == 1070u && picture.height == 569u && filledPixels(picture) > filled;
        },
        30s);
    return grown ? picture : X11Probe::Capture{};
}

// Dark text under the bar, where the status line sits (about 27.7 pixels
// above the bottom edge).
bool statusTextShows(const X11Probe::Capture& capture) {
    for (unsigned y = 530; y < 552; ++y) {
        for (unsigned x = 420; x < 650; ++x) {
            const uint32_t p = capture.at(x, y);
            if (red(p) < 90 && green(p) < 90 && blue(p) < 90) return true;
        }
    }
    return false;
}

TEST(LauncherWindow, TheBarFillsFromTheLeftUnderADownloadAndTheCloseButtonClosesAndNotifies) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(1024 * 1024);
    NginxServer::Options options;
    options.limitRate = "12k";  // over a minute for the whole package: never done before the click
    NginxServer nginx(options);
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(kPackagePath, package.bytes);

    // The client window that started the launcher, told when it closes.
    Display* client = XOpenDisplay(nullptr);
    ASSERT_NE(client, nullptr);
    const Window clientWindow = XCreateSimpleWindow(client, DefaultRootWindow(client), 0, 0, 10, 10, 0, 0, 0);
    const Atom copyData = XInternAtom(client, "_LORNFELL_COPYDATA", False);
    XSync(client, False);

    // Watched from before the launcher starts: the window's first map tells
    // where it is for good (it is shown only once sized and centred).
    testsupport::MapWatch watch("Lornfell");
    ASSERT_TRUE(watch.connected());
    InstallFolder install;
    LauncherProcess launcher(install, {"--winid=" + std::to_string(clientWindow)},
                             {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(nginx.port())},
                              {"LORNFELL_PACKAGE_SHA256", package.sha256}});
    const std::optional<testsupport::MapWatch::FirstMap> shown = watch.waitForFirstMap(20s);
    ASSERT_TRUE(shown) << launcher.output();
    const unsigned long window = shown->window;
    const X11Probe::Geometry geometry = shown->geometry;
    ASSERT_EQ(geometry.width, 1070u);
    ASSERT_EQ(geometry.height, 569u);
    ASSERT_EQ(probe.geometry(window).x, geometry.x) << "the window stays where it was shown";
    ASSERT_EQ(probe.geometry(window).y, geometry.y);

    // Pictures while the download runs: one with some of the bar filled,
    // then one with more.
    ASSERT_TRUE(
        launcher.waitFor([&] { return launcher.output().find("onProgress... ") != std::string::npos; }, 30s))
        << launcher.output();
    const X11Probe::Capture first = captureWithMoreFill(probe, window, 0);
    ASSERT_EQ(first.width, 1070u) << launcher.output();
    const X11Probe::Capture second = captureWithMoreFill(probe, window, filledPixels(first));
    ASSERT_EQ(second.width, 1070u) << "the bar grows\n" << launcher.output();
    EXPECT_EQ(firstFilled(first), firstFilled(second)) << "from a fixed left end";
    EXPECT_LT(firstFilled(first), 200u);
    EXPECT_TRUE(statusTextShows(second)) << "the status line carries dark text";
    // The track is centred 50 pixels above the bottom edge, to a pixel (its
    // edges are anti-aliased).
    unsigned top = kBarRow, bottom = kBarRow;
    auto isBar = [&](unsigned y) {
        const uint32_t p = second.at(900, y);
        return std::abs(red(p) - green(p)) < 30 && red(p) < 235 && red(p) > 150;
    };
    while (top > 480 && isBar(top - 1)) --top;
    while (bottom < 560 && isBar(bottom + 1)) ++bottom;
    const double centre = (top + bottom + 1) / 2.0;  // rows top..bottom cover [top, bottom + 1)
    EXPECT_LE(std::abs(centre - kBarRow), 1.0) << "track rows " << top << " to " << bottom;

    // A click on the background closes nothing: the launcher goes on
    // drawing its progress, two steps further. The server has passed the
    // click on once the probe's requests are answered (takeLastError waits
    // for that); the first step may have been drawn before the launcher read
    // it, the second was drawn after.
    probe.movePointer(geometry.x + 300, geometry.y + 150);
    probe.pressButton(1);
    probe.releaseButton(1);
    probe.takeLastError();
    const X11Probe::Capture afterClick = captureWithMoreFill(probe, window, filledPixels(second));
    ASSERT_EQ(afterClick.width, 1070u) << launcher.output();
    EXPECT_EQ(captureWithMoreFill(probe, window, filledPixels(afterClick)).width, 1070u) << launcher.output();
    EXPECT_NE(probe.findWindowByName("Lornfell"), 0u);

    // The close item: its right edge 10 points in from the right, its top 5
    // points below the top; its picture is 40 pixels of 2.1333 per point.
    const double itemSide = 40 / 2.1333333 * kScale;
    const int closeX = geometry.x + static_cast<int>(1070 - 10 * kScale - itemSide / 2);
    const int closeY = geometry.y + static_cast<int>(5 * kScale + itemSide / 2);
    probe.movePointer(closeX, closeY);
    probe.pressButton(1);
    probe.releaseButton(1);
    EXPECT_EQ(launcher.wait(20s), 0) << launcher.output();
    EXPECT_NE(launcher.output().find("[HelloWorld::on_sure_to_exit_game]"), std::string::npos)
        << "closed by the click";
    EXPECT_EQ(launcher.output().find("onSuccess..."), std::string::npos) << "not by a finished install";

    XEvent event;
    ASSERT_TRUE(waitUntil(
        [&] { return XCheckTypedWindowEvent(client, clientWindow, ClientMessage, &event) == True; }, 5s))
        << launcher.output();
    EXPECT_EQ(event.xclient.message_type, copyData);
    EXPECT_EQ(event.xclient.data.l[1], 1);
    EXPECT_EQ(event.xclient.data.l[2], 528);
    XDestroyWindow(client, clientWindow);
    XCloseDisplay(client);
}

}  // namespace
