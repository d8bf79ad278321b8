// The GL view on a real X display (Xvfb): the borderless window and its
// title, frame and design layout following window resizes, window events,
// real pointer input through XTest reaching listeners, the window icon, and
// the failure report when no window can be made.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/EventCustom.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventListenerMouse.h"
#include "engine/2d/EventListenerTouchOneByOne.h"
#include "engine/2d/EventMouse.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Touch.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/Log.h"
#include "engine/base/ReleasePool.h"
#include "engine/base/ReleasePoolStack.h"
#include "engine/renderer/Renderer.h"
#include "tests/support/TempDir.h"
#include "tests/support/X11Probe.h"

using namespace engine;
using testsupport::waitUntil;
using testsupport::X11Probe;

namespace {

// Drives a real GL view from two sides: the fixture opens a window and hands it to the director,
// and an X11 probe inspects and operates that same window through the X server. Server and view
// learn of a change at different moments, so results are awaited: waitUntil repeats a check for up
// to kLimit and, where the view has to take part, is given a step that polls events or runs a
// frame. Callbacks gather window events, pointer records and log text for checking afterwards. The
// director is a shared instance, so a test has to leave it ended.
constexpr std::chrono::seconds kLimit(10);
const char* const kTitle = "Lornfell window test";

// Values copied out of a mouse event inside its callback, so that a test can check them after the
// frame that delivered it.
struct MouseRecord {
    EventMouse::MouseEventType type;
    EventMouse::MouseButton button;
    Vec2 point;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When this fails, director is still null, and that is how TearDown knows there is nothing
        // to end.
        ASSERT_TRUE(probe.connected()) << "needs an X display (scripts/with-display.sh)";
        director = Director::instance();
        view = GLViewImpl::createWindowed(kTitle, Rect(0, 0, 480, 320), 1.0f, false);
        ASSERT_NE(view, nullptr);
        director->setGLView(view);
        window = view->nativeWindow();
        ASSERT_NE(window, 0u);
        // The listeners write to this fixture through the captured this. TearDown ends the
        // director while windowEvents still exists.
        for (const char* name :
             {"glview_window_resized", "glview_window_focused", "glview_window_unfocused"}) {
            director->getEventDispatcher()->addCustomListener(
                name, [this](EventCustom* event) { windowEvents.push_back(event->getEventName()); });
        }
    }

    void TearDown() override {
        // Null when SetUp found no display, or when the test ended the director itself and cleared
        // the pointer to say so.
        if (director == nullptr) return;
        director->end();
        director->runFrame();
        // The view was created autoreleased; its last reference goes here
        // and with it the window and GLFW.
        ReleasePoolStack::instance()->getCurrentPool()->clear();
    }

    // The launcher's layout: 480 x 320 design covering a 1070 x 569 frame.
    void layOutLikeTheLauncher() {
        view->setDesignSize(480, 320, ScalePolicy::Cover);
        view->setFrameSize(1070, 569);
        ASSERT_TRUE(
            waitUntil([&] { return probe.geometry(window).width == 1070 && seen("glview_window_resized"); },
                      kLimit, [&] { view->pollEvents(); }));
    }

    // Windows are shown by their first frame drawn at their size.
    void showWithAnEmptyScene() {
        director->startWithScene(Scene::create());
        ASSERT_TRUE(waitUntil([&] { return view->isShown(); }, kLimit, [&] { director->runFrame(); }));
    }

    // Pixels of a window picture that are not colour (0xRRGGBB).
    static std::size_t pixelsOtherThan(const X11Probe::Capture& picture, uint32_t colour) {
        // The whole 32-bit value is compared, so the byte above red has to be zero in the captured
        // pixels. A picture without pixels gives 0 as well; check its size first where that
        // matters.
        std::size_t count = 0;
        for (uint32_t pixel : picture.pixels) count += pixel != colour ? 1 : 0;
        return count;
    }

    // The event list is not cleared during a test, so this stays true once the event has arrived,
    // however long ago that was.
    bool seen(const std::string& name) const {
        return std::find(windowEvents.begin(), windowEvents.end(), name) != windowEvents.end();
    }

    testsupport::X11Probe probe;
    Director* director = nullptr;
    GLViewImpl* view = nullptr;
    NativeWindowHandle window = 0;
    std::vector<std::string> windowEvents;
};

std::string capturedLog;
// Takes exactly length characters, so the text needs no terminator, and appends, so several lines
// end up in one searchable string.
void captureLog(const char* text, std::size_t length) {
    capturedLog.append(text, length);
}

}  // namespace

TEST_F(WindowTest, BorderlessWindowWithTitleAndFrame) {
    EXPECT_EQ(probe.findWindowByName(kTitle), window);
    EXPECT_EQ(probe.windowName(window), kTitle);
    X11Probe::Geometry geometry = probe.geometry(window);
    EXPECT_EQ(geometry.width, 480u);
    EXPECT_EQ(geometry.height, 320u);
    std::vector<long> hints = probe.motifHints(window);
    // ASSERT rather than EXPECT, because hints[0] and hints[2] are read next and a missing
    // property gives too few elements.
    ASSERT_GE(hints.size(), 3u) << "no _MOTIF_WM_HINTS";
    EXPECT_TRUE(hints[0] & 2) << "the decorations field is in use";
    EXPECT_EQ(hints[2], 0) << "no decorations";

    EXPECT_EQ(view->getFrameSize(), Size(480, 320));
    EXPECT_EQ(view->getDesignSize(), Size(480, 320)) << "the first frame size becomes the design size";
    EXPECT_EQ(director->getWindowSize(), Size(480, 320));
    EXPECT_TRUE(view->isContextReady());
    EXPECT_FALSE(view->windowShouldClose());
}

TEST_F(WindowTest, EndSetsTheCloseFlagAndDropsTheHandle) {
    // An own reference keeps the view alive through the frame that ends the director, so that its
    // state can still be queried below.
    view->retain();
    director->end();
    director->runFrame();
    // Tells TearDown that the director has already been ended; otherwise it would end it a second
    // time.
    director = nullptr;
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_FALSE(view->isContextReady());
    EXPECT_EQ(view->nativeWindow(), 0u);
    // Gives back the reference taken above. Clearing the pool then does what TearDown would have
    // done, since TearDown now returns early.
    view->release();
    ReleasePoolStack::instance()->getCurrentPool()->clear();
}

TEST_F(WindowTest, ResizedWindowRecomputesTheLayout) {
    layOutLikeTheLauncher();
    EXPECT_EQ(view->getFrameSize(), Size(1070, 569));
    // Cover takes the larger of 1070 / 480 = 2.229 and 569 / 320 = 1.778 for both axes, so the
    // width fits exactly and the height overflows.
    EXPECT_NEAR(view->getScaleX(), 2.2291667f, 1e-6);
    EXPECT_NEAR(view->getScaleY(), 2.2291667f, 1e-6);
    // The window size is in design units and stays as it was although the frame grew.
    EXPECT_EQ(director->getWindowSize(), Size(480, 320));
    // 569 / 2.2291667 = 255.25 of the 320 design units fit into the frame. The other 64.75 are cut
    // off in equal parts at top and bottom, so the visible area starts at 32.37.
    EXPECT_NEAR(director->getVisibleSize().height, 255.25233f, 1e-4);
    EXPECT_NEAR(director->getVisibleOrigin().y, 32.373833f, 1e-4);
    const Viewport& viewport = director->getRenderer()->getDefaultViewport();
    EXPECT_EQ(viewport.x, 0);
    // The scaled design is 320 * 2.2291667 = 713.33 pixels high, and centring it gives (569 -
    // 713.33) / 2 = -72.17. The viewport holds whole pixels: 713 and -72.
    EXPECT_EQ(viewport.y, -72);
    EXPECT_EQ(viewport.width, 1070u);
    EXPECT_EQ(viewport.height, 713u);

    // X refuses input focus to a window that is not viewable, so the window must be shown before
    // the probe asks for focus.
    showWithAnEmptyScene();
    ASSERT_TRUE(probe.focus(window));
    EXPECT_TRUE(
        waitUntil([&] { return seen("glview_window_focused"); }, kLimit, [&] { view->pollEvents(); }));
}

TEST_F(WindowTest, HiddenUntilAFrameDrawnAtItsSizeShowsItWithThatFrameOverTheWholeWindow) {
    view->setFrameSize(1070, 569);
    // Cyan, 0x00FFFF as a captured pixel. It is set before the first frame, so that the frame
    // which shows the window already has it.
    director->setClearColor(RgbaF(0.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(probe.geometry(window).width, 1070u) << "sized while hidden";
    EXPECT_FALSE(probe.isViewable(window));

    // The frames before the first drawn at 1070 x 569 leave it hidden.
    showWithAnEmptyScene();
    EXPECT_TRUE(probe.isViewable(window));
    // No frame has reached the screen since the map: the window shows the
    // frame that showed it, on all of its 1070 x 569 pixels.
    const X11Probe::Capture shown = probe.capture(window);
    // The size is asserted before the pixels are counted: a picture of the old 480 x 320 area
    // could be cyan throughout and still miss most of the window.
    ASSERT_EQ(shown.width, 1070u);
    ASSERT_EQ(shown.height, 569u);
    EXPECT_EQ(pixelsOtherThan(shown, 0x00FFFF), 0u);

    // From then on frames are drawn into the window on screen.
    director->setClearColor(RgbaF(1.0f, 0.0f, 1.0f, 1.0f));
    // A second colour tells new frames from the one that was kept for showing the window.
    EXPECT_TRUE(waitUntil([&] { return pixelsOtherThan(probe.capture(window), 0xFF00FF) == 0; }, kLimit,
                          [&] { director->runFrame(); }));
}

// Frames are drawn only when something changed, but a window that was
// covered lost its picture: the expose that uncovering brings draws it again.
TEST_F(WindowTest, AnUncoveredWindowIsDrawnAgainThoughNothingInItChanged) {
    director->setClearColor(RgbaF(0.0f, 1.0f, 1.0f, 1.0f));
    showWithAnEmptyScene();
    const auto pump = [&] { director->runFrame(); };
    // Waits for the picture and for needsDisplay() to turn false. With a redraw still pending, the
    // frame count taken next would rise by itself.
    ASSERT_TRUE(waitUntil(
        [&] { return !director->needsDisplay() && pixelsOtherThan(probe.capture(window), 0x00FFFF) == 0; },
        kLimit, pump))
        << "the window settles with its picture";
    // Reference count for both checks below: it must hold while nothing changes and rise after the
    // uncovering.
    const unsigned drawn = director->getTotalFrames();
    pump();
    EXPECT_EQ(director->getTotalFrames(), drawn) << "nothing changed, nothing drawn";

    // A red window of the same place and size over it, taken away again.
    const unsigned long cover = probe.cover(probe.geometry(window), 0xFF0000);
    ASSERT_NE(cover, 0u);
    // Without this wait the cover could be destroyed before it was ever drawn, and the window
    // would not have lost its picture.
    ASSERT_TRUE(waitUntil([&] { return pixelsOtherThan(probe.capture(cover), 0xFF0000) == 0; }, kLimit, pump))
        << "the cover is on screen";
    probe.destroyWindow(cover);

    EXPECT_TRUE(
        waitUntil([&] { return pixelsOtherThan(probe.capture(window), 0x00FFFF) == 0; }, kLimit, pump))
        << "uncovered, the window shows its scene again";
    // The right colour alone could also come from a picture the server had kept; the higher count
    // shows that a new frame was drawn.
    EXPECT_GT(director->getTotalFrames(), drawn);
}

TEST_F(WindowTest, PointerInputReachesMouseAndTouchListeners) {
    layOutLikeTheLauncher();
    Scene* scene = Scene::create();
    Node* node = Node::create();
    scene->addChild(node);

    std::vector<MouseRecord> mouse;
    std::vector<Vec2> touchesBegan, touchesEnded;
    auto* mouseListener = EventListenerMouse::create();
    // The same recorder serves down, up and move, so the vector keeps the events in the order of
    // their arrival.
    auto record = [&mouse](EventMouse* event) {
        mouse.push_back({event->getMouseEventType(), event->getMouseButton(), event->getLocation()});
    };
    mouseListener->onMouseDown = record;
    mouseListener->onMouseUp = record;
    mouseListener->onMouseMove = record;
    director->getEventDispatcher()->addNodeListener(mouseListener, node);
    auto* touchListener = EventListenerTouchOneByOne::create();
    touchListener->onTouchBegan = [&](Touch* touch, Event*) {
        touchesBegan.push_back(touch->getLocation());
        // Returning true accepts the touch, so that its end is reported to this listener too.
        return true;
    };
    touchListener->onTouchEnded = [&](Touch* touch, Event*) { touchesEnded.push_back(touch->getLocation()); };
    director->getEventDispatcher()->addNodeListener(touchListener, node);

    director->startWithScene(scene);
    director->runFrame();
    auto frame = [&] { director->runFrame(); };
    // Looks at the newest record only. Each wait below therefore asks for another type than the
    // wait before it; the same type twice in a row would be satisfied by the old record.
    auto lastIs = [&](EventMouse::MouseEventType type) {
        return !mouse.empty() && mouse.back().type == type;
    };

    // Window pixel (535, 284) is design point (240, 160.22) with y upwards.
    X11Probe::Geometry geometry = probe.geometry(window);
    // The pointer is moved in screen coordinates, so the window's own position is added to the
    // pixel inside it.
    probe.movePointer(geometry.x + 535, geometry.y + 284);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Move); }, kLimit, frame));
    EXPECT_NEAR(mouse.back().point.x, 240.0f, 1e-3);
    // Pixel row 284 from the top is 285 from the bottom. 285 / 2.2291667 = 127.85, and the hidden
    // strip of 32.37 below the visible area makes it 160.22.
    EXPECT_NEAR(mouse.back().point.y, 160.2243f, 1e-3);
    EXPECT_EQ(mouse.back().button, EventMouse::MouseButton::None);

    probe.pressButton(1);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Down); }, kLimit, frame));
    EXPECT_EQ(mouse.back().button, EventMouse::MouseButton::Left);
    EXPECT_TRUE(view->isCaptured());
    probe.releaseButton(1);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Up); }, kLimit, frame));
    EXPECT_FALSE(view->isCaptured());
    // A single touch came from the left press and release, although the same input also arrived as
    // mouse events.
    ASSERT_EQ(touchesBegan.size(), 1u);
    ASSERT_EQ(touchesEnded.size(), 1u);
    EXPECT_NEAR(touchesBegan[0].x, 240.0f, 1e-2);
    EXPECT_NEAR(touchesBegan[0].y, 160.2243f, 1e-2);

    // The right button makes mouse events only.
    probe.pressButton(3);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Down); }, kLimit, frame));
    EXPECT_EQ(mouse.back().button, EventMouse::MouseButton::Right);
    probe.releaseButton(3);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Up); }, kLimit, frame));
    // Still the one touch of the left button.
    EXPECT_EQ(touchesBegan.size(), 1u);

    // With bars left and right, a press on a bar captures but starts no touch.
    view->setDesignSize(1070, 1070, ScalePolicy::Contain);
    // Contain takes the smaller scale, 569 / 1070 = 0.532, so the square design is 569 pixels wide
    // and each bar is (1070 - 569) / 2 = 250.5.
    EXPECT_NEAR(view->getViewportRect().origin.x, 250.5f, 1e-3);
    // Column 100 lies inside the left bar, which ends at 250.5. The geometry read earlier still
    // applies, because only the design layout has changed.
    probe.movePointer(geometry.x + 100, geometry.y + 284);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Move); }, kLimit, frame));
    probe.pressButton(1);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Down); }, kLimit, frame));
    EXPECT_TRUE(view->isCaptured());
    probe.releaseButton(1);
    ASSERT_TRUE(waitUntil([&] { return lastIs(EventMouse::MouseEventType::Up); }, kLimit, frame));
    EXPECT_FALSE(view->isCaptured());
    // Both counts are unchanged, so neither the press nor the release on the bar became a touch.
    EXPECT_EQ(touchesBegan.size(), 1u);
    EXPECT_EQ(touchesEnded.size(), 1u);
}

TEST_F(WindowTest, IconFromPngFiles) {
    testsupport::TempDir dir("lornfell-icon");
    // 2 x 3 pixels, RGBA; the first one opaque red-ish.
    std::vector<unsigned char> pixels(2 * 3 * 4, 0x40);
    pixels[0] = 0xFF, pixels[1] = 0x10, pixels[2] = 0x20, pixels[3] = 0xFF;
    png_image image;
    // libpng's simplified API expects a zeroed structure with the version filled in before the
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 3;
    image.format = PNG_FORMAT_RGBA;
    std::string path = dir.file("icon.png");
    // The zero after the pixel pointer is the row stride: libpng then takes rows as tightly
    // packed, here 2 * 4 = 8 bytes.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));

    // The unreadable file comes first, to show that it is passed over and the next one is still
    // used.
    view->setIcon(std::vector<std::string>{dir.file("missing.png"), path});
    std::vector<unsigned long> icon;
    // No pump is given: the property shows up at the server without the view polling events.
    ASSERT_TRUE(
        waitUntil([&] { return !(icon = probe.cardinalProperty(window, "_NET_WM_ICON")).empty(); }, kLimit));
    // The property holds width and height, followed by one element for each of the 2 * 3 pixels.
    // The missing file adds nothing.
    ASSERT_EQ(icon.size(), 2u + 6u);
    EXPECT_EQ(icon[0], 2u);
    EXPECT_EQ(icon[1], 3u);
    // The bytes FF 10 20 FF in RGBA order become FF FF 10 20 once alpha moves to the top.
    EXPECT_EQ(icon[2], 0xFFFF1020u) << "ARGB";
    // 0x40 at alpha 0x40 is 0x10 when premultiplied (64 * 64 / 255 = 16). Left undivided, the
    // element would read 0x40101010.
    EXPECT_EQ(icon[3], 0x40404040u) << "straight alpha again after the decoder's premultiplication";

    view->setIcon(dir.file("missing.png"));
    view->setDefaultIcon();
    EXPECT_TRUE(waitUntil([&] { return probe.cardinalProperty(window, "_NET_WM_ICON").empty(); }, kLimit));
}

// A plain TEST, because the fixture's SetUp would demand the very window that must not come about
// here.
TEST(WindowCreation, FailureReportsTheCollectedGlfwErrors) {
    // Copied into a string, since setenv may invalidate the pointer that getenv returned.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // GLFW opens the display named here when it initialises. This works only because earlier tests
    // shut GLFW down with their view; a running GLFW would keep its old connection.
    setenv("DISPLAY", ":4321", 1);
    capturedLog.clear();
    setLogSink(captureLog);
    GLViewImpl* view = GLViewImpl::createWindowed("nowhere", Rect(0, 0, 480, 320));
    // Sink and DISPLAY are put back before the checks, so that later tests find them as before.
    setLogSink(nullptr);
    setenv("DISPLAY", display.c_str(), 1);

    EXPECT_EQ(view, nullptr);
    // One log line: the message's own line breaks are shown as escapes.
    EXPECT_NE(capturedLog.find("Error launch application: Can't create window\\nMore info: \\nGLFWError #"),
              std::string::npos)
        << capturedLog;
    // The display name can only have come from GLFW's own message, so the collected error text did
    // reach the log.
    EXPECT_NE(capturedLog.find(":4321"), std::string::npos) << capturedLog;
}
