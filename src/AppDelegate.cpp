#include "src/AppDelegate.h"

#include <algorithm>
#include <utility>

#include "engine/2d/Director.h"
#include "engine/2d/TextScale.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/Log.h"
#include "engine/platform/DesktopWindow.h"
#include "engine/platform/WindowIcon.h"
#include "src/HelloWorldScene.h"
#include "src/LauncherIcon.h"
#include "src/PictureSet.h"
#include "src/WindowScale.h"

namespace {

const char* const kProductName = "Lornfell";
const engine::Size kFrameSize(WindowScale::kFrameWidth, WindowScale::kFrameHeight);
const engine::Size kDesignSize(480, 320);
const engine::Size kSmallBucket(480, 320);
const engine::Size kMediumBucket(1024, 768);
const engine::Size kLargeBucket(2048, 1536);
constexpr float kFrameInterval = 1.0f / 60;
// The icon group the Windows executable carries (src/win32/launcher.rc.in).
constexpr int kProgramIconResource = 102;

float bucketScale(const engine::Size& bucket) {
    return std::min(bucket.width / kDesignSize.width, bucket.height / kDesignSize.height);
}

// The primary monitor's desktop less its task bar, where the window goes.
engine::ScreenRect primaryWorkArea() {
    engine::DesktopArea area = engine::primaryDesktopArea();
    return area.taskBar ? engine::subtractRect(area.desktop, *area.taskBar) : area.desktop;
}

// On a scaled screen the window is drawn larger with the same layout; the
// larger pictures are searched first when all of them are there.
WindowScale chooseWindowScale(engine::GLViewImpl* windowView) {
    if (windowView == nullptr) return WindowScale::choose(1.0f, engine::ScreenRect(), false);
    const float contentScale = windowView->primaryMonitorContentScale();
    const engine::ScreenRect workArea = primaryWorkArea();
    WindowScale scale = WindowScale::choose(contentScale, workArea, true);
    std::string missing;
    if (scale.largePictures() && !PictureSet::preferLarge(&missing)) {
        engine::log("AppDelegate: no %s/%s; the pictures are drawn from the 1x set", PictureSet::kLargeFolder,
                    missing.c_str());
        scale = WindowScale::choose(contentScale, workArea, false);
    }
    engine::log("AppDelegate: %s", scale.describe(contentScale).c_str());
    return scale;
}

// Centres the window on the primary monitor's work area.
void centreWindow(engine::GLViewImpl* view) {
    GLFWwindow* window = view->getWindow();
    engine::DesktopArea area = engine::primaryDesktopArea();
    engine::ScreenPoint position =
        engine::centredWindowPosition(area.desktop, area.taskBar, engine::windowScreenRect(window));
    engine::moveWindow(window, position.x, position.y);
}

// The window manager's close (Alt+F4, a task bar's close item): the client
// window hears of it as of the close button, once, however many requests
// arrive before the window is gone. Input is polled before the first frame
// makes the scene the running one, so a close that comes that early goes to
// the scene still waiting. Before the scene is made there is nobody to tell.
void closeAsTheCloseButtonDoes() {
    engine::Director* director = engine::Director::instance();
    if (director->isEnding()) return;
    engine::Scene* current =
        director->getRunningScene() ? director->getRunningScene() : director->getNextScene();
    if (auto* scene = dynamic_cast<HelloWorld*>(current)) {
        scene->on_sure_to_exit_game();
    } else {
        director->end();
    }
}

}  // namespace

AppDelegate::AppDelegate(engine::extension::PackageSettings settings) : settings_(std::move(settings)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::initContextAttributes() {
    engine::ContextAttributes attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    attributes.multisamplesCount = 0;
    engine::GLView::setContextAttributes(attributes);
}

float AppDelegate::contentScaleForFrame(const engine::Size& frameSize) {
    if (frameSize.height > kMediumBucket.height) return bucketScale(kLargeBucket);
    if (frameSize.height > kSmallBucket.height) return bucketScale(kMediumBucket);
    return bucketScale(kSmallBucket);
}

bool AppDelegate::didFinishLaunching() {
    engine::Director* director = engine::Director::instance();
    engine::GLView* view = director->getGLView();
    if (view == nullptr) {
        view = engine::GLViewImpl::createWindowed(
            kProductName, engine::Rect(0, 0, kDesignSize.width, kDesignSize.height), 1.0f, false);
        if (view == nullptr) return false;
        director->setGLView(view);
    }

    auto* windowView = dynamic_cast<engine::GLViewImpl*>(view);
    const WindowScale scale = chooseWindowScale(windowView);
    if (windowView != nullptr) {
        windowView->setFrameSizeAndZoom(kFrameSize.width, kFrameSize.height, scale.zoom());
    } else {
        view->setFrameSize(kFrameSize.width, kFrameSize.height);
    }

    engine::log("GLView::centerWindow\n");
    if (windowView != nullptr && view->nativeWindow() != 0) {
        centreWindow(windowView);
        engine::enableBlurBehind(windowView->getWindow());
        // The program's icon: group 102 of the Windows executable's
        // resources; elsewhere (no icon resources) the same pictures from
        // Resources/icon/, every size, so the window system picks the one
        // nearest to each place. Pictures that do not load are left out and
        // logged; none at all leaves the window's default icon.
        if (!engine::setWindowIconFromProgram(windowView->getWindow(), kProgramIconResource))
            windowView->setIcon(launcher_icon::pictures());
        windowView->setCloseRequestHandler(closeAsTheCloseButtonDoes);
        if (windowOpened_) windowOpened_(view->nativeWindow());
    }

    director->setClearColor(engine::RgbaF(0, 0, 0, 0));
    director->setStatsVisible(false);
    director->setFrameInterval(kFrameInterval);

    view->setDesignSize(kDesignSize.width, kDesignSize.height, engine::ScalePolicy::Cover);
    // Pictures are measured at their own density; text is rasterised at the
    // pixels it covers.
    const float bucket = contentScaleForFrame(view->getFrameSize());
    director->setContentScale(bucket * (scale.largePictures() ? 2.0f : 1.0f));
    engine::TextScale::set(bucket * scale.zoom());

    engine::Scene* scene = HelloWorld::makeScene(settings_);
    if (scene == nullptr) return false;
    director->startWithScene(scene);
    return true;
}

void AppDelegate::didEnterBackground() {
    engine::Director::instance()->stopFrames();
}

void AppDelegate::willEnterForeground() {
    engine::Director::instance()->startFrames();
}
