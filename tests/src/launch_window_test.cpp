// The launch step on a real X display: in-process through the application
// delegate, and the deployed launcher executable seen from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/Label.h"
#include "engine/2d/Menu.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/platform/FileUtils.h"
#include "src/AppDelegate.h"
#include "src/HelloWorldScene.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/MapWatch.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11Probe.h"

extern char** environ;

using testsupport::waitUntil;
using testsupport::X11Probe;

namespace {

constexpr std::chrono::seconds kLimit(20);

// The deployed launcher of this build (set by the build).
std::string launcherPath() {
    return LORNFELL_LAUNCHER_PATH;
}

// The scene's children where the layout puts them, to single-precision
// rounding, for the 1070 x 569 frame (visible origin y 32.373833, height
// 255.25233, scale 2.2291667): the bar's centre 50 window pixels above the
// bottom edge, the close item 5 points below the top and 10 left of the right.
void expectTheLayout(HelloWorld* scene) {
    const float kTolerance = 2e-4f;
    auto* bar = dynamic_cast<engine::ProgressTimer*>(scene->findChildByName("progress"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getTag(), 1);
    EXPECT_EQ(bar->getLocalZOrder(), 2);
    EXPECT_FLOAT_EQ(bar->getPercent(), 0.0f) << "the first frame shows an empty bar";
    EXPECT_NEAR(bar->getPosition().x, 240.0f, kTolerance);
    EXPECT_NEAR(bar->getPosition().y, 54.80374f, kTolerance);

    auto* status = dynamic_cast<engine::Label*>(scene->findChildByName("label_progress"));
    ASSERT_NE(status, nullptr) << "fonts/SimHei.ttf is deployed beside the launcher";
    // Without a package host the flow has already shown its failure; the
    // line's look is what the layout set.
    EXPECT_EQ(status->getTextColor(), engine::Rgba8(30, 30, 30, 255));
    EXPECT_NEAR(status->getPosition().x, 240.0f, kTolerance);
    EXPECT_NEAR(status->getPosition().y, 44.80374f, kTolerance);

    bool background = false, tips = false, barBackground = false, closeItem = false;
    for (engine::Node* child : scene->getChildren()) {
        const engine::Vec2 p = child->getPosition();
        auto near = [&](float x, float y) {
            return std::fabs(p.x - x) < kTolerance && std::fabs(p.y - y) < kTolerance;
        };
        if (dynamic_cast<engine::Sprite*>(child) != nullptr) {
            background = background || near(240.0f, 160.0f);
            tips = tips || near(240.0f, 67.80374f);
            barBackground = barBackground || near(240.0f, 54.80374f);
        }
        if (auto* menu = dynamic_cast<engine::Menu*>(child)) {
            ASSERT_EQ(menu->getChildren().size(), 1u);
            const engine::Rect box = menu->getChildren()[0]->getBoundingBox();
            EXPECT_NEAR(box.getMaxY(), 287.62616f - 5.0f, kTolerance);
            EXPECT_NEAR(box.getMaxX(), 480.0f - 10.0f, kTolerance);
            closeItem = true;
        }
    }
    EXPECT_TRUE(background);
    EXPECT_TRUE(tips);
    EXPECT_TRUE(barBackground);
    EXPECT_TRUE(closeItem);
}

// The share of a picture's pixels that are pure black: the launcher's
// artwork has next to none, a window not yet drawn is all black.
double blackShare(const X11Probe::Capture& picture) {
    if (picture.pixels.empty()) return 1.0;
    std::size_t black = 0;
    for (uint32_t pixel : picture.pixels) black += pixel == 0 ? 1 : 0;
    return static_cast<double>(black) / static_cast<double>(picture.pixels.size());
}

// The pictures of a _NET_WM_ICON property by width: width, height, then
// width x height ARGB words, for each. Empty when the property is malformed.
std::map<unsigned long, std::vector<unsigned long>> iconPictures(const std::vector<unsigned long>& property) {
    std::map<unsigned long, std::vector<unsigned long>> pictures;
    for (std::size_t at = 0; at < property.size();) {
        if (property.size() - at < 2) return {};
        const unsigned long width = property[at], height = property[at + 1];
        if (width != height || width * height > property.size() - at - 2) return {};
        pictures[width].assign(property.begin() + at + 2, property.begin() + at + 2 + width * height);
        at += 2 + width * height;
    }
    return pictures;
}

// Compares a window icon picture with the PNG it came from: every alpha
// exactly, and the colour of every opaque pixel (translucent ones went
// through the decoder's premultiplication and back).
void expectThePicture(const std::vector<unsigned long>& argb, const std::string& png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << png;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << png;
    ASSERT_EQ(argb.size(), static_cast<std::size_t>(image.width) * image.height) << png;
    std::size_t opaque = 0;
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const unsigned char* p = &rgba[i * 4];
        const unsigned long expected = static_cast<unsigned long>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
        const bool same = p[3] == 255 ? argb[i] == expected : argb[i] >> 24 == p[3];
        opaque += p[3] == 255;
        if (!same) {
            ADD_FAILURE() << png << ": pixel " << i % image.width << "," << i / image.width << " is "
                          << std::hex << argb[i] << " in the window's icon, " << expected << " in the file";
            return;
        }
    }
    EXPECT_GT(opaque, argb.size() / 2) << png << ": mostly opaque, so the colours are compared";
}

}  // namespace

TEST(LaunchStep, OpensThePlacedWindowAndStartsTheScene) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    {
        // In process, the pictures and the font come from the deployed
        // launcher folder of this build.
        engine::FileUtils::instance()->setSearchPaths(
            {std::string(std::getenv("LORNFELL_BINARY_DIR")) + "/launcher/Resources/"});
        AppDelegate app;
        app.initContextAttributes();
        ASSERT_TRUE(app.didFinishLaunching());
        engine::Director* director = engine::Director::instance();
        engine::GLView* view = director->getGLView();
        ASSERT_NE(view, nullptr);

        EXPECT_EQ(view->getFrameSize(), engine::Size(1070, 569));
        EXPECT_EQ(view->getDesignSize(), engine::Size(480, 320));
        EXPECT_EQ(view->getResolutionPolicy(), engine::ScalePolicy::Cover);
        EXPECT_FLOAT_EQ(director->getContentScale(), 2.1333334f);
        EXPECT_NEAR(director->getVisibleSize().width, 480.0f, 1e-4);
        EXPECT_NEAR(director->getVisibleSize().height, 255.25233f, 1e-4);
        EXPECT_NEAR(director->getVisibleOrigin().y, 32.373833f, 1e-4);
        EXPECT_EQ(director->getClearColor(), engine::RgbaF(0, 0, 0, 0));
        EXPECT_FALSE(director->isStatsVisible());
        EXPECT_EQ(app.getFrameIntervalTicks(), 16666668);

        // Sized and placed, and not on screen before a frame is drawn.
        const unsigned long window = view->nativeWindow();
        X11Probe::Geometry geometry = probe.geometry(window);
        EXPECT_EQ(geometry.x, 425);
        EXPECT_EQ(geometry.y, 255);
        EXPECT_EQ(geometry.width, 1070u);
        EXPECT_EQ(geometry.height, 569u);
        EXPECT_FALSE(probe.isViewable(window));

        director->runFrame();
        auto* scene = dynamic_cast<HelloWorld*>(director->getRunningScene());
        ASSERT_NE(scene, nullptr);
        expectTheLayout(scene);
        auto* windowView = dynamic_cast<engine::GLViewImpl*>(view);
        ASSERT_NE(windowView, nullptr);
        ASSERT_TRUE(waitUntil([&] { return windowView->isShown(); }, kLimit, [&] { director->runFrame(); }));
        EXPECT_TRUE(probe.isViewable(window));
        EXPECT_LT(blackShare(probe.capture(window)), 0.02) << "shown with the artwork drawn";

        // Minimising stops the frames, restoring starts them again.
        probe.setWmState(view->nativeWindow(), 3);
        EXPECT_TRUE(waitUntil([&] { return director->isInvalid(); }, kLimit, [&] { view->pollEvents(); }));
        probe.setWmState(view->nativeWindow(), 1);
        EXPECT_TRUE(waitUntil([&] { return !director->isInvalid(); }, kLimit, [&] { view->pollEvents(); }));

        director->end();
        director->runFrame();
    }
    EXPECT_EQ(engine::Application::instance(), nullptr);
}

TEST(LauncherExecutable, ShowsItsWindowOnceAtItsPlaceWithItsArtworkAndExitsWhenClosed) {
    X11Probe probe;
    ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
    // Watching from before the launcher exists: every state its window is in
    // from its creation on is seen.
    testsupport::MapWatch watch("Lornfell");
    ASSERT_TRUE(watch.connected());
    testsupport::TempDir dir("lornfell-launch");
    const std::string output = dir.file("output.txt");
    const std::string program = launcherPath();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << program;
    watch.setPid(pid);

    int status = 0;
    bool exited = false;
    auto reap = [&] {
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    };
    // A failed assertion must not leave the launcher's window to the next test.
    struct Reaper {
        pid_t pid;
        const bool& exited;
        ~Reaper() {
            if (!exited) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        }
    } reaper{pid, exited};
    // The first time the window is on screen it is already 1070 x 569 and
    // centred on the 1920 x 1080 screen, and shows the artwork: no flash of
    // a small window in the corner, no black frame.
    const std::optional<testsupport::MapWatch::FirstMap> shown = watch.waitForFirstMap(kLimit);
    reap();
    ASSERT_FALSE(exited) << testsupport::readFile(output);
    ASSERT_TRUE(shown) << "no window titled Lornfell was mapped\n" << testsupport::readFile(output);
    const unsigned long window = shown->window;
    EXPECT_EQ(shown->geometry.x, 425);
    EXPECT_EQ(shown->geometry.y, 255);
    EXPECT_EQ(shown->geometry.width, 1070u);
    EXPECT_EQ(shown->geometry.height, 569u);
    ASSERT_EQ(shown->picture.width, 1070u);
    ASSERT_EQ(shown->picture.height, 569u);
    EXPECT_LT(blackShare(shown->picture), 0.02) << "the first picture on screen is the drawn frame";
    EXPECT_EQ(probe.windowName(window), "Lornfell");
    // The launcher's icon at every size it is drawn at, as the deployed
    // pictures hold it.
    const auto icon = iconPictures(probe.cardinalProperty(window, "_NET_WM_ICON"));
    std::vector<unsigned long> sizes;
    for (const auto& picture : icon) sizes.push_back(picture.first);
    EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 24, 32, 48, 64, 128, 256}));
    const std::string iconFolder = program.substr(0, program.rfind('/')) + "/Resources/icon/";
    for (unsigned long size : {16ul, 32ul, 256ul}) {
        if (icon.count(size))
            expectThePicture(icon.at(size), iconFolder + "lornfell_" + std::to_string(size) + ".png");
    }
    std::vector<long> hints = probe.motifHints(window);
    ASSERT_GE(hints.size(), 3u);
    EXPECT_TRUE(hints[0] & 2);
    EXPECT_EQ(hints[2], 0) << "undecorated";
    EXPECT_TRUE(waitUntil(
        [&] { return testsupport::readFile(output).find("GLView::centerWindow\n") != std::string::npos; },
        kLimit));

    auto closed = std::chrono::steady_clock::now();
    probe.sendDeleteWindow(window);
    bool ended = waitUntil(
        [&] {
            reap();
            return exited;
        },
        kLimit);
    ASSERT_TRUE(ended) << "the launcher did not exit after WM_DELETE_WINDOW";
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
    RecordProperty("exit_after_close_ms", static_cast<int>(elapsed.count()));
    std::printf("launcher exited %lld ms after WM_DELETE_WINDOW\n", static_cast<long long>(elapsed.count()));
    ASSERT_TRUE(WIFEXITED(status)) << testsupport::readFile(output);
    EXPECT_EQ(WEXITSTATUS(status), 0) << testsupport::readFile(output);
}
