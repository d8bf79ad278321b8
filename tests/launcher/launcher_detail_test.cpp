// The detail line right of the status line, on the real launcher's window:
// sizes, speed and time left under a slow download, the count-down before
// the next attempt with an XTest click on its "Retry now", and the reason
// of a final failure, all read back from the X server.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/FaultHttpServer.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11Probe.h"

using namespace std::chrono_literals;
using launchertest::InstallFolder;
using launchertest::LauncherProcess;
using testsupport::FaultHttpServer;
using testsupport::FaultReply;
using testsupport::NginxServer;
using testsupport::waitUntil;
using testsupport::X11Probe;

namespace {

constexpr const char* kPackagePath = "/vivizizov/1982/lorn_20230317.zip";
// The status line's row, about 27.7 window pixels above the bottom edge.
constexpr unsigned kRowFrom = 530;
constexpr unsigned kRowTo = 552;
// Right of the status line (centred at 535) up to past the gift's left end
// (415.6 points of 2.229 pixels each: about 926).
constexpr unsigned kDetailFrom = 640;
constexpr unsigned kDetailTo = 960;
// The gift's left edge, where the detail line must stop.
constexpr unsigned kGiftLeft = 926;

// The dark grey text pixels of the detail line's area: their extent.
struct Ink {
    unsigned count = 0;
    unsigned left = 0, right = 0, top = 0, bottom = 0;
};

Ink detailInk(const X11Probe::Capture& capture) {
    Ink ink{0, kDetailTo, 0, kRowTo, 0};
    for (unsigned y = kRowFrom; y < kRowTo; ++y) {
        for (unsigned x = kDetailFrom; x < kDetailTo; ++x) {
            const uint32_t p = capture.at(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Dark grey, as the small text's strokes are drawn; the gift's
            // dark teal edges are not.
            if (std::max({r, g, b}) < 120 && std::max({r, g, b}) - std::min({r, g, b}) < 25) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// Filled pixels on the bar's centre row (teal over a grey track), left of
// the gift.
unsigned filledPixels(const X11Probe::Capture& capture) {
    unsigned count = 0;
    for (unsigned x = 100; x < 900; ++x) {
        const uint32_t p = capture.at(x, 569 - 50);
        if (((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 40) ++count;
    }
    return count;
}

bool outputHas(const LauncherProcess& launcher, const std::string& text) {
    return launcher.output().find(text) != std::string::npos;
}

// The launcher's window once shown at its size; 0 when it did not come.
unsigned long launcherWindow(X11Probe& probe, const LauncherProcess& launcher) {
    unsigned long window = 0;
    waitUntil(
        [&] {
            window = probe.findWindowByName("Lornfell", launcher.pid());
            return window != 0 && probe.isViewable(window) && probe.geometry(window).width == 1070u;
        },
        30s);
    return window;
}

// A picture of the window for which accept holds; empty when none came
// within the limit (a guard against hangs: the frame after a change comes
// within a tick).
X11Probe::Capture captureWhen(X11Probe& probe, unsigned long window,
                              const std::function<bool(const X11Probe::Capture&)>& accept) {
    X11Probe::Capture picture;
    const bool seen = waitUntil(
        [&] {
            picture = probe.capture(window);
            return picture.width == 1070u && picture.height == 569u && accept(picture);
        },
        20s);
    return seen ? picture : X11Probe::Capture{};
}

TEST(LauncherDetailLine, ADownloadShowsSizesSpeedAndTimeLeftRightAlignedBesideTheGift) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(1024 * 1024);
    NginxServer::Options options;
    options.limitRate = "16k";  // over a minute: the line is seen long before the end
    NginxServer nginx(options);
    ASSERT_TRUE(nginx.running()) << nginx.error();
    nginx.serve(std::string(kPackagePath).substr(1), package.bytes);
    InstallFolder install;
    LauncherProcess launcher(install, {},
                             {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(nginx.port())},
                              {"LORNFELL_PACKAGE_SHA256", package.sha256},
                              {"LANG", "zh_CN.UTF-8"}});
    const unsigned long window = launcherWindow(probe, launcher);
    ASSERT_NE(window, 0u) << launcher.output();

    // The sizes come with the first bytes; speed and time left once the
    // transfer has run a little.
    ASSERT_TRUE(launcher.waitFor([&] { return outputHas(launcher, " / 1.0 MB · "); }, 30s))
        << launcher.output();
    EXPECT_TRUE(launcher.waitFor([&] { return outputHas(launcher, " KB/s · 剩余 "); }, 30s))
        << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "HelloWorld: detail 0.0 / 1.0 MB\n") ||
                outputHas(launcher, "HelloWorld: detail 0.1 / 1.0 MB\n"))
        << "the sizes alone first\n"
        << launcher.output();

    const X11Probe::Capture picture = captureWhen(probe, window, [](const X11Probe::Capture& c) {
        return detailInk(c).count > 200 && detailInk(c).left < 800;
    });
    ASSERT_EQ(picture.width, 1070u) << launcher.output();
    const Ink ink = detailInk(picture);
    EXPECT_LT(ink.right, kGiftLeft) << "left of the gift";
    EXPECT_GT(ink.right, kGiftLeft - 12) << "right-aligned to the bar's end";
    EXPECT_GT(ink.left, 620u) << "clear of the status line";
    EXPECT_LT(ink.bottom - ink.top, 18u) << "smaller than the status line";
    launcher.kill(SIGTERM);
    launcher.wait(10s);
}

// A package that fails its check is downloaded again from its first byte:
// the bar empties and the line counts down to the next attempt, a minute
// away; a click on its "Retry now" brings that attempt at once.
TEST(LauncherDetailLine, WaitingToRetryCountsDownAndRetryNowAsksTheServerAtOnce) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    const launchertest::SamplePackage package = launchertest::makeSamplePackage(64 * 1024);
    FaultHttpServer server;
    server.route(kPackagePath, FaultReply::ok(package.bytes));
    InstallFolder install;
    LauncherProcess launcher(install, {},
                             {{"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(server.port())},
                              {"LORNFELL_PACKAGE_SHA256", std::string(64, 'a')},
                              {"LORNFELL_RETRY_BASE_MS", "60000"},
                              {"LANG", "C"}});
    const unsigned long window = launcherWindow(probe, launcher);
    ASSERT_NE(window, 0u) << launcher.output();
    // The failure's log line comes before the detail line's: wait for the
    // later one, the output is written by a thread of its own.
    ASSERT_TRUE(launcher.waitFor(
        [&] { return outputHas(launcher, "HelloWorld: detail next attempt in 60 s · Retry now"); }, 30s))
        << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "next attempt in 60 s\n")) << launcher.output();
    EXPECT_TRUE(outputHas(launcher, "onProgress... 100%")) << launcher.output();
    // It counts down.
    EXPECT_TRUE(launcher.waitFor(
        [&] { return outputHas(launcher, "HelloWorld: detail next attempt in 58 s · Retry now"); }, 20s))
        << launcher.output();

    const X11Probe::Capture picture = captureWhen(probe, window, [](const X11Probe::Capture& c) {
        return filledPixels(c) == 0 && detailInk(c).count > 200;
    });
    ASSERT_EQ(picture.width, 1070u) << "an empty bar and the count-down\n" << launcher.output();
    const Ink ink = detailInk(picture);
    EXPECT_LT(ink.right, kGiftLeft);
    auto gets = [&] {
        std::size_t count = 0;
        for (const auto& request : server.requestsFor(kPackagePath)) count += request.method == "GET";
        return count;
    };
    ASSERT_EQ(gets(), 1u);

    // "Retry now" is the line's right end.
    const X11Probe::Geometry geometry = probe.geometry(window);
    probe.movePointer(geometry.x + static_cast<int>(ink.right) - 12,
                      geometry.y + static_cast<int>((ink.top + ink.bottom) / 2));
    probe.pressButton(1);
    probe.releaseButton(1);
    // Well inside the minute the scheduled attempt would have waited.
    EXPECT_TRUE(waitUntil([&] { return gets() >= 2; }, 30s)) << launcher.output();
    EXPECT_TRUE(launcher.waitFor([&] { return outputHas(launcher, "HelloWorld: retry now"); }, 10s))
        << launcher.output();
    EXPECT_TRUE(launcher.waitFor([&] { return outputHas(launcher, "attempt 2 failed"); }, 30s))
        << launcher.output();
    launcher.kill(SIGTERM);
    launcher.wait(10s);
}

// A final failure with a reason the player can act on shows it; one without
// (no package host) leaves the line empty.
TEST(LauncherDetailLine, AFinalFailureShowsItsReasonOnlyWhenItHasOne) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    testsupport::TempDir work("lornfell-detail");
    const std::string zip = work.file("no-game.zip");
    const std::string make =
        "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
        "z.writestr('lorn/data/a.pak','data'); z.close()\" '" +
        zip + "' && sha256sum '" + zip + "' | cut -c1-64 > '" + work.file("sha") + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    std::string digest = testsupport::readFile(work.file("sha"));
    digest.resize(64);

    const struct {
        bool noGame;
        const char* statusLine;
        const char* detail;  // empty: none
    } cases[] = {
        {true, "安装失败:3", "安装包缺少游戏"},
        {false, "安装失败:1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statusLine);
        InstallFolder install;
        std::map<std::string, std::string> settings = {{"LANG", "zh_CN.UTF-8"}};
        if (c.noGame) {
            testsupport::writeFile(install.path("lorn.zip"), testsupport::readFile(zip));
            settings["LORNFELL_PACKAGE_SHA256"] = digest;
            settings["LORNFELL_PACKAGE_HOST"] = "127.0.0.1:9";
        } else {
            settings["LORNFELL_PACKAGE_SHA256"] = std::string(64, 'a');
            settings["LORNFELL_PACKAGE_HOST"] = "";
        }
        LauncherProcess launcher(install, {}, settings);
        const unsigned long window = launcherWindow(probe, launcher);
        ASSERT_NE(window, 0u) << launcher.output();
        ASSERT_TRUE(launcher.waitFor(
            [&] { return outputHas(launcher, std::string("HelloWorld: status ") + c.statusLine); }, 30s))
            << launcher.output();
        if (*c.detail != '\0') {
            EXPECT_TRUE(launcher.waitFor(
                [&] { return outputHas(launcher, std::string("HelloWorld: detail ") + c.detail); }, 10s))
                << launcher.output();
            const X11Probe::Capture picture = captureWhen(
                probe, window, [](const X11Probe::Capture& p) { return detailInk(p).count > 100; });
            ASSERT_EQ(picture.width, 1070u) << launcher.output();
            EXPECT_LT(detailInk(picture).right, kGiftLeft);
        } else {
            // The status line drawn is the frame after the failure.
            const X11Probe::Capture picture = captureWhen(probe, window, [](const X11Probe::Capture& p) {
                for (unsigned y = kRowFrom; y < kRowTo; ++y)
                    for (unsigned x = 480; x < 600; ++x)
                        if (((p.at(x, y) >> 16) & 0xFF) < 90) return true;
                return false;
            });
            ASSERT_EQ(picture.width, 1070u) << launcher.output();
            EXPECT_EQ(detailInk(picture).count, 0u);
            EXPECT_FALSE(outputHas(launcher, "HelloWorld: detail 安装")) << launcher.output();
        }
        launcher.kill(SIGTERM);
        launcher.wait(10s);
    }
}

}  // namespace
