// The launcher on screens the desktop scales: X servers of the test's own,
// each publishing the font resolution a desktop sets (96 dpi unscaled, 144
// at 150 %, 192 at 200 %), which the window system reports as the content
// scale. The window grows by the scale with the same layout, centred; its
// pictures come from the 2x set above 1; its text is rasterised at the
// pixels it covers, not enlarged; and a click lands where the scaled close
// button is drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/MapWatch.h"
#include "tests/support/NginxServer.h"
#include "tests/support/X11Probe.h"
#include "tests/support/XvfbServer.h"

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
constexpr int kScreenWidth = 2560;
constexpr int kScreenHeight = 1600;
// Window pixels per design point of the unscaled 1070 x 569 window, and
// texture pixels per design point of the 1x pictures.
constexpr double kViewScale = 1070.0 / 480;
constexpr double kPictureScale = 1024.0 / 480;

// The status line's ink, seen in the band around its centre (27.7 unscaled
// pixels above the bottom edge), away from the detail line at the bar's end.
struct TextInk {
    int dark = 0;    // pixels of the text's own colour, or nearly
    int fringe = 0;  // anti-aliased edge pixels between text and paper
    int top = -1;
    int bottom = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

TextInk statusInk(const X11Probe::Capture& picture, double scale) {
    TextInk ink;
    const int centreX = static_cast<int>(picture.width) / 2;
    const int centreY = static_cast<int>(picture.height - 27.7 * scale);
    const int halfWidth = static_cast<int>(90 * scale), halfHeight = static_cast<int>(15 * scale);
    // The paper under the text, sampled at the band's left end.
    const uint32_t paper =
        picture.at(static_cast<unsigned>(centreX - halfWidth), static_cast<unsigned>(centreY));
    for (int y = centreY - halfHeight; y <= centreY + halfHeight; ++y) {
        for (int x = centreX - halfWidth; x <= centreX + halfWidth; ++x) {
            const uint32_t p = picture.at(static_cast<unsigned>(x), static_cast<unsigned>(y));
            const int distance = std::abs(red(p) - red(paper)) + std::abs(green(p) - green(paper)) +
                                 std::abs(blue(p) - blue(paper));
            if (red(p) < 70 && green(p) < 70 && blue(p) < 70) {
                ++ink.dark;
            } else if (distance > 40) {
                ++ink.fringe;
            } else {
                continue;
            }
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
        }
    }
    return ink;
}

class LauncherScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        package_ = launchertest::makeSamplePackage(1024 * 1024);
        NginxServer::Options options;
        options.limitRate = "12k";  // over a minute: the status line shows a download throughout
        nginx_.emplace(options);
        ASSERT_TRUE(nginx_->running()) << nginx_->error();
        nginx_->serve(kPackagePath, package_.bytes);
    }

    // Runs the launcher on a screen of that dpi, checks its window there and
    // closes it with a click on its close button; the status line's ink.
    TextInk runAt(int dpi, double scale) {
        TextInk text;
        testsupport::XvfbServer server(kScreenWidth, kScreenHeight, dpi);
        if (!server.running()) {
            ADD_FAILURE() << server.error();
            return text;
        }
        testsupport::MapWatch watch("Lornfell", 0, server.name().c_str());
        X11Probe probe(server.name().c_str());
        if (!watch.connected() || !probe.connected()) {
            ADD_FAILURE() << "cannot connect to " << server.name();
            return text;
        }
        InstallFolder install;
        // The 2x gift drawn black: it shows wherever the larger set is used.
        if (!launchertest::writeBlankPicture(install.path("Resources/2x/gift.png"), 112, 112)) {
            ADD_FAILURE() << "cannot write the black 2x gift";
            return text;
        }
        LauncherProcess launcher(install, {},
                                 {{"DISPLAY", server.name()},
                                  {"LORNFELL_PACKAGE_HOST", "127.0.0.1:" + std::to_string(nginx_->port())},
                                  {"LORNFELL_PACKAGE_SHA256", package_.sha256}});
        const std::optional<testsupport::MapWatch::FirstMap> shown = watch.waitForFirstMap(30s);
        if (!shown) {
            ADD_FAILURE() << "no window\n" << launcher.output();
            return text;
        }

        // As large as the scale, centred on the screen (no task bar here).
        const unsigned width = static_cast<unsigned>(1070 * static_cast<float>(scale));
        const unsigned height = static_cast<unsigned>(569 * static_cast<float>(scale));
        EXPECT_EQ(shown->geometry.width, width);
        EXPECT_EQ(shown->geometry.height, height);
        EXPECT_EQ(shown->geometry.x, static_cast<int>(kScreenWidth - width) / 2);
        EXPECT_EQ(shown->geometry.y, static_cast<int>(kScreenHeight - height) / 2);

        X11Probe::Capture picture;
        const bool drawn = waitUntil(
            [&] {
                picture = probe.capture(shown->window);
                return picture.width == width && statusInk(picture, scale).dark > 0;
            },
            30s);
        if (!drawn) {
            ADD_FAILURE() << "no status line on the window\n" << launcher.output();
            return text;
        }
        text = statusInk(picture, scale);

        // The track is centred 50 unscaled pixels above the bottom edge.
        const unsigned barRow = height - static_cast<unsigned>(std::lround(50 * scale));
        const unsigned column = static_cast<unsigned>(800 * scale);
        auto isTrack = [&](unsigned y) {
            const uint32_t p = picture.at(column, y);
            return std::abs(red(p) - green(p)) < 30 && red(p) < 235 && red(p) > 150;
        };
        unsigned top = barRow, bottom = barRow;
        EXPECT_TRUE(isTrack(barRow));
        while (top > barRow - 30 * scale && isTrack(top - 1)) --top;
        while (bottom < barRow + 30 * scale && isTrack(bottom + 1)) ++bottom;
        EXPECT_LE(std::abs((top + bottom + 1) / 2.0 - barRow), 1.0)
            << "track rows " << top << " to " << bottom;

        // The gift's middle: black only where the 2x set is drawn.
        const double giftCentreX =
            (240 + 760 / kPictureScale / 2 - 2.5 + 56 / kPictureScale / 2) * kViewScale;
        const uint32_t gift = picture.at(static_cast<unsigned>(giftCentreX * scale),
                                         static_cast<unsigned>(barRow - kViewScale * scale));
        if (scale > 1) {
            EXPECT_EQ(gift, 0u) << std::hex << gift;
        } else {
            EXPECT_NE(gift, 0u) << "the 1x gift";
        }

        // The close button, where the scaled layout puts it: its right edge
        // 10 points in, its top 5 points down.
        const double side = 40 / kPictureScale * kViewScale * scale;
        probe.movePointer(shown->geometry.x + static_cast<int>(width - 10 * kViewScale * scale - side / 2),
                          shown->geometry.y + static_cast<int>(5 * kViewScale * scale + side / 2));
        probe.pressButton(1);
        probe.releaseButton(1);
        EXPECT_EQ(launcher.wait(30s), 0) << launcher.output();
        EXPECT_NE(launcher.output().find("[HelloWorld::on_sure_to_exit_game]"), std::string::npos);
        EXPECT_NE(launcher.output().find(scale > 1 ? "pictures 2x" : "pictures 1x"), std::string::npos)
            << launcher.output();
        return text;
    }

    launchertest::SamplePackage package_;
    std::optional<NginxServer> nginx_;
};

TEST_F(LauncherScaleTest, TheWindowGrowsWithTheScreensScaleAndStaysSharp) {
    const TextInk one = runAt(96, 1.0);
    const TextInk half = runAt(144, 1.5);
    const TextInk two = runAt(192, 2.0);
    ASSERT_GT(one.dark, 0);
    // The text is as tall as the scale makes it.
    EXPECT_NEAR(half.height(), one.height() * 1.5, one.height() * 0.15);
    EXPECT_NEAR(two.height(), one.height() * 2.0, one.height() * 0.15);
    // Rasterised at its size, its edges stay a pixel wide while the strokes
    // grow: the fringe shrinks against the ink. Enlarging the unscaled
    // glyphs would widen the fringe with the strokes.
    const double fringeOne = static_cast<double>(one.fringe) / one.dark;
    const double fringeTwo = static_cast<double>(two.fringe) / std::max(1, two.dark);
    EXPECT_LT(fringeTwo, fringeOne * 0.75)
        << "fringe per ink pixel: " << fringeOne << " unscaled, " << fringeTwo << " at 200 %";
}

}  // namespace
