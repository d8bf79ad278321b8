/*
 * Opens a GLFW window with an OpenGL context and turns what GLFW reports into the engine's touch,
 * mouse, keyboard, text and window events. The static callbacks find their view through liveView,
 * which the constructor sets and the destructor clears. Creation runs in a fixed order: the
 * constructor starts GLFW, then initWindowed creates the hidden window, makes its context current
 * and checks OpenGL. The window appears once swapBuffers has a frame drawn at its present size.
 * Frame sizes are kept before zoom, so sizes are multiplied by the zoom on the way to GLFW and
 * cursor positions divided by it on the way back.
 */
#include "engine/app/GLViewImpl.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/2d/Director.h"
#include "engine/2d/EventDispatcher.h"
#include "engine/2d/EventKeyboard.h"
#include "engine/2d/EventMouse.h"
#include "engine/app/Application.h"
#include "engine/app/TextInputDispatcher.h"
#include "engine/base/Data.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Utf8.h"
#include "engine/platform/Clock.h"
#include "engine/platform/MessageBox.h"
#include "engine/platform/StandardStream.h"
#include "engine/platform/WindowBackdrop.h"
#include "engine/platform/WindowIcon.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/PixelConverter.h"
#include "engine/renderer/backend/Device.h"

namespace engine {

namespace {

// Tolerance for comparing zoom factors and the 0.5 and 2.0 size ratios, which come out of float
// divisions and may miss the exact value by a rounding step.
constexpr float kEpsilon = 1.1920929e-7f;
// How long a hidden window's resize may take: a window manager carries it
// out when it gets to it. Past this the window goes on at the size it has.
constexpr int64_t kResizeLimitMs = 2000;

// The one view the GLFW callbacks talk to; null while none is alive.
GLViewImpl* liveView = nullptr;

// GLFW key code to engine key code, built on first use and read-only after.
const std::unordered_map<int, int>& keyMap() {
    // A function-local static is initialised once even if two threads arrive together, and callers
    // share the map by reference.
    static const std::unordered_map<int, int> map = [] {
        std::unordered_map<int, int> keys;
        auto put = [&keys](int glfwKey, int engineKey) { keys[glfwKey] = engineKey; };
        // Both ends are included and the offset is kept: putRange(65, 90, 124) maps 65 to 124 and
        // 90 to 149.
        auto putRange = [&](int firstGlfw, int lastGlfw, int firstEngine) {
            for (int key = firstGlfw; key <= lastGlfw; ++key) put(key, firstEngine + (key - firstGlfw));
        };
        // -1 is what GLFW passes for a key it does not know; it becomes 0, the code engineKeyCode
        // also returns for a key missing from the map.
        put(-1, 0);
        put(32, 59);
        put(39, 67);
        putRange(44, 57, 72);
        put(59, 87);
        put(61, 89);
        putRange(65, 90, 124);
        put(91, 119);
        put(92, 120);
        put(93, 121);
        put(96, 123);
        put(161, 123);
        put(162, 0);
        const int specials[][2] = {{256, 6},  {257, 164}, {258, 8},  {259, 7},  {260, 20},
                                   {261, 23}, {262, 27},  {263, 26}, {264, 29}, {265, 28},
                                   {266, 22}, {267, 25},  {268, 21}, {269, 24}, {280, 11},
                                   {281, 2},  {282, 30},  {283, 3},  {284, 1}};
        for (const auto& pair : specials) put(pair[0], pair[1]);
        putRange(290, 301, 47);
        for (int key = 302; key <= 314; ++key) put(key, 0);
        // These ten share engine codes with GLFW keys 48 to 57, since the range starting at 44
        // maps 48 to 76 as well. A listener therefore cannot tell the two groups apart. Keys 330
        // and 336 likewise share 74 and 89 with keys 46 and 61.
        putRange(320, 329, 76);
        const int keypad[][2] = {{330, 74}, {331, 34}, {332, 33}, {333, 32}, {334, 31}, {335, 35}, {336, 89}};
        for (const auto& pair : keypad) put(pair[0], pair[1]);
        // Left and right modifiers get separate codes (340 gives 12, 344 gives 13), except 343 and
        // 347, which both give 19.
        const int modifiers[][2] = {{340, 12}, {341, 14}, {342, 16}, {343, 19},
                                    {344, 13}, {345, 15}, {346, 17}, {347, 19}};
        for (const auto& pair : modifiers) put(pair[0], pair[1]);
        // The menu key has no engine key.
        put(348, 0);
        return keys;
    }();
    return map;
}

// Waits until the window system reports the window at width x height; false
// when the limit passed first.
bool waitForWindowSize(GLFWwindow* window, int width, int height) {
    const int64_t frequency = performanceFrequency();
    // Multiplying before dividing keeps the precision of the integer arithmetic: at 1,000,000,000
    // ticks a second the limit is 2,000,000,000 ticks, two seconds.
    const int64_t deadline = performanceCounter() + frequency * kResizeLimitMs / 1000;
    while (true) {
        int actualWidth = 0, actualHeight = 0;
        glfwGetWindowSize(window, &actualWidth, &actualHeight);
        // The size is tested before the clock, so a window that already fits returns without
        // sleeping, and one that fits after the last sleep still counts as a success.
        if (actualWidth == width && actualHeight == height) return true;
        const int64_t now = performanceCounter();
        if (now >= deadline) {
            log("GLViewImpl: the window is %dx%d, not the %dx%d asked for", actualWidth, actualHeight, width,
                height);
            return false;
        }
        // One millisecond between checks. The loop blocks the calling thread and processes no
        // events itself.
        sleepUntilCounter(now + frequency / 1000);
    }
}

// Opt-in for bench/startup: with LORNFELL_REPORT_FIRST_FRAME set, the
// CLOCK_MONOTONIC time right after the first frame showed the window goes to
// stdout once.
void reportFirstFrameShown() {
    // The environment is read on the first call and the answer kept. Clearing the flag before
    // writing makes later calls return at once.
    static bool pending = std::getenv("LORNFELL_REPORT_FIRST_FRAME") != nullptr;
    if (!pending) return;
    pending = false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    // Seconds and nanoseconds join into one nanosecond count: 12 s and 5 ns print as 12000000005.
    // The text needs at most 46 characters with a 64-bit number, so the 64-byte line is never cut
    // and length is the full text.
    int length = std::snprintf(line, sizeof line, "first frame presented at %lld\n",
                               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    StandardStream::output().write(line, static_cast<std::size_t>(length));
}

EventDispatcher* dispatcher() {
    // Looked up on each call instead of being cached; callers check the result for null before
    // dispatching.
    return Director::instance()->getEventDispatcher();
}

void dispatchMouse(EventMouse& event) {
    if (EventDispatcher* d = dispatcher()) d->dispatchEvent(&event);
}

// Private-use characters some systems send for function and arrow keys.
bool isFilteredCharacter(unsigned codePoint) {
    static const std::set<unsigned> filtered = {0xF700, 0xF701, 0xF702, 0xF703, 0xF728,
                                                0xF729, 0xF72B, 0xF72C, 0xF72D, 0xF739};
    return filtered.count(codePoint) != 0;
}

// The leading number of a GL_VERSION text ("4.5 (Compatibility Profile)
// Mesa ..." gives 4.5): at most 256 characters, cut 8 characters after the
// first dot when the dot is within the first 248.
double parseGlVersion(const char* text) {
    // No text counts as version 0.0, which fails the minimum version check in initWindowed.
    if (text == nullptr) return 0.0;
    char copy[257];
    std::strncpy(copy, text, 256);
    // strncpy writes no terminator when the source has 256 characters or more, so the last byte is
    // set by hand.
    copy[256] = '\0';
    const char* dot = std::strchr(copy, '.');
    // The limit of 248 keeps the cut inside the buffer: a dot at index 247 cuts at 255. For "4.5
    // (Compatibility Profile)" the dot is at 1, the cut at 9 leaves "4.5 (Comp", and atof stops at
    // the space with 4.5.
    if (dot != nullptr && dot - copy < 248) copy[(dot - copy) + 8] = '\0';
    return std::atof(copy);
}

// Framebuffer objects: core entry points, else the ARB or EXT extension's
// entry points loaded into the core names.
bool probeFramebufferObjects() {
    // glGenFramebuffers is a function pointer that glewInit fills in, so this probe has meaning
    // only after glewInit has run.
    if (glGenFramebuffers != nullptr) return true;
    log("OpenGL: glGenFramebuffers is nullptr, try to detect an extension");
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // glGetString may return null, for instance without a current context or in a core profile; an
    // empty list lets the searches below run and find nothing.
    if (extensions == nullptr) extensions = "";
    const char* suffix = nullptr;
    // The ARB extension is tried first and wins when both are listed. Its functions carry the core
    // names, hence the empty suffix, while those of the EXT extension end in EXT:
    // glGenFramebuffers is looked up as glGenFramebuffersEXT.
    if (std::strstr(extensions, "ARB_framebuffer_object") != nullptr) {
        log("OpenGL: ARB_framebuffer_object is supported");
        suffix = "";
    } else if (std::strstr(extensions, "EXT_framebuffer_object") != nullptr) {
        log("OpenGL: EXT_framebuffer_object is supported");
        suffix = "EXT";
    } else {
        log("OpenGL: No framebuffers extension is supported");
        log("OpenGL: Any call to Fbo will crash!");
        return false;
    }
    auto load = [suffix](const char* name) {
        std::string full = std::string(name) + suffix;
        return glfwGetProcAddress(full.c_str());
    };
// The __glew variables are what GLEW's gl names expand to, so storing the extension's address
// there lets the rest of the engine call the core names unchanged. The cast is needed because
// glfwGetProcAddress returns a generic function pointer.
#define LORNFELL_LOAD_GL(pointer, type, name) pointer = reinterpret_cast<type>(load(name))
    LORNFELL_LOAD_GL(__glewIsRenderbuffer, PFNGLISRENDERBUFFERPROC, "glIsRenderbuffer");
    LORNFELL_LOAD_GL(__glewBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, "glBindRenderbuffer");
    LORNFELL_LOAD_GL(__glewDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, "glDeleteRenderbuffers");
    LORNFELL_LOAD_GL(__glewGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, "glGenRenderbuffers");
    LORNFELL_LOAD_GL(__glewRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, "glRenderbufferStorage");
    LORNFELL_LOAD_GL(__glewGetRenderbufferParameteriv, PFNGLGETRENDERBUFFERPARAMETERIVPROC,
                     "glGetRenderbufferParameteriv");
    LORNFELL_LOAD_GL(__glewIsFramebuffer, PFNGLISFRAMEBUFFERPROC, "glIsFramebuffer");
    LORNFELL_LOAD_GL(__glewBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, "glBindFramebuffer");
    LORNFELL_LOAD_GL(__glewDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, "glDeleteFramebuffers");
    LORNFELL_LOAD_GL(__glewGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, "glGenFramebuffers");
    LORNFELL_LOAD_GL(__glewCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC,
                     "glCheckFramebufferStatus");
    LORNFELL_LOAD_GL(__glewFramebufferTexture1D, PFNGLFRAMEBUFFERTEXTURE1DPROC, "glFramebufferTexture1D");
    LORNFELL_LOAD_GL(__glewFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, "glFramebufferTexture2D");
    LORNFELL_LOAD_GL(__glewFramebufferTexture3D, PFNGLFRAMEBUFFERTEXTURE3DPROC, "glFramebufferTexture3D");
    LORNFELL_LOAD_GL(__glewFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC,
                     "glFramebufferRenderbuffer");
    LORNFELL_LOAD_GL(__glewGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC,
                     "glGetFramebufferAttachmentParameteriv");
    LORNFELL_LOAD_GL(__glewGenerateMipmap, PFNGLGENERATEMIPMAPPROC, "glGenerateMipmap");
#undef LORNFELL_LOAD_GL
    return true;
}

// An RGBA image for the window icon: straight (not premultiplied) 8-bit
// RGBA rows, which is what the window system takes.
struct IconImage {
    int width = 0;
    int height = 0;
    // Holds width * height * 4 bytes once loadIconImage returns true. After a false return it may
    // be partly filled while width and height are still 0, so the caller drops the whole image.
    std::vector<uint8_t> pixels;
};

// Decodes through the engine's Image (any format it reads), expands to RGBA
// and undoes the premultiplication the decoder applied.
bool loadIconImage(const std::string& path, IconImage* out) {
    RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
    // Compressed pictures are refused because the steps below read and rewrite single pixels.
    if (!image->initFromImageFile(path) || image->isCompressed()) return false;
    const backend::PixelFormat format = image->getPixelFormat();
    if (format == backend::PixelFormat::RGBA8888) {
        out->pixels.assign(image->getData(), image->getData() + image->getDataLen());
    } else {
        Data converted;
        // convert returns the format it produced; anything but RGBA8888 means this picture cannot
        // be used.
        if (pixel::convert(image->getData(), image->getDataLen(), format, backend::PixelFormat::RGBA8888,
                           &converted) != backend::PixelFormat::RGBA8888) {
            return false;
        }
        out->pixels.assign(converted.getBytes(), converted.getBytes() + converted.getSize());
    }
    // Four bytes a pixel, so a 32 x 32 icon must have exactly 4096. The window system is later
    // given just a pointer and the two sizes and has no way to notice a short buffer.
    if (out->pixels.size() != static_cast<std::size_t>(image->getWidth()) * image->getHeight() * 4)
        return false;
    if (image->hasPremultipliedAlpha()) {
        for (std::size_t i = 0; i + 3 < out->pixels.size(); i += 4) {
            const unsigned alpha = out->pixels[i + 3];
            // Alpha 0 would divide by zero and has no colour to recover; at 255 premultiplied and
            // straight values are the same.
            if (alpha == 0 || alpha == 255) continue;
            for (std::size_t c = 0; c < 3; ++c) {
                // Divides by alpha with rounding: a channel of 64 at alpha 128 gives (64 * 255 +
                // 64) / 128 = 128. The cap matters when a channel exceeds its alpha: 200 at alpha
                // 100 would give 510, which does not fit a byte.
                out->pixels[i + c] =
                    static_cast<uint8_t>(std::min(255u, (out->pixels[i + c] * 255u + alpha / 2) / alpha));
            }
        }
    }
    out->width = image->getWidth();
    out->height = image->getHeight();
    return true;
}

}  // namespace

// The GLFW callbacks; each does nothing while no view is alive.
struct GLViewImplCallbacks {
    static void onError(int code, const char* description) {
        if (liveView == nullptr) return;
        char text[1024];
        std::snprintf(text, sizeof text, "GLFWError #%d Happen, %s", code, description ? description : "");
        // Before a window exists the messages pile up, one to a line, so initWindowed can show all
        // of them in its message box. Once there is a window, only the latest is kept.
        if (liveView->mainWindow_ != nullptr) {
            liveView->glfwErrorText_ = text;
        } else {
            liveView->glfwErrorText_ += text;
            liveView->glfwErrorText_ += "\n";
        }
    }

    // The left button doubles as a single touch with id 0, and a press or release of any button is
    // then also sent as a mouse event. GLFW gives no position here, so both use the one
    // onCursorPos stored last.
    static void onMouseButton(GLFWwindow*, int button, int action, int /*mods*/) {
        GLViewImpl* view = liveView;
        if (view == nullptr) return;
        if (button == GLFW_MOUSE_BUTTON_LEFT) {
            intptr_t id = 0;
            if (action == GLFW_PRESS) {
                view->captured_ = true;
                const Rect& viewport = view->viewportRect_;
                // A zero viewport rectangle means no viewport limits the touch, so a press
                // anywhere begins one. captured_ is set before this test and does not depend on
                // it.
                if (viewport.equals(Rect::ZERO) ||
                    viewport.containsPoint(Vec2(view->mouseX_, view->mouseY_))) {
                    view->feedTouchBegin(1, &id, &view->mouseX_, &view->mouseY_);
                }
            } else if (action == GLFW_RELEASE && view->captured_) {
                view->captured_ = false;
                view->feedTouchEnd(1, &id, &view->mouseX_, &view->mouseY_);
            }
        }
        if (action != GLFW_PRESS && action != GLFW_RELEASE) return;
        EventMouse event(action == GLFW_PRESS ? EventMouse::MouseEventType::Down
                                              : EventMouse::MouseEventType::Up);
        // The touch gets the raw stored position, while the mouse event gets the one cursorPoint
        // converts to design coordinates.
        Vec2 point = view->cursorPoint();
        event.setCursorPosition(point.x, point.y);
        event.setMouseButton(static_cast<EventMouse::MouseButton>(button));
        dispatchMouse(event);
    }

    static void onCursorPos(GLFWwindow* window, double x, double y) {
        GLViewImpl* view = liveView;
        if (view == nullptr) return;
        // Takes the window zoom out again: at zoom 2 a cursor at x = 300 is stored as 150.
        view->mouseX_ = static_cast<float>(x) / view->frameZoomFactor_;
        view->mouseY_ = static_cast<float>(y) / view->frameZoomFactor_;
        // In this state onFramebufferSize has made the window half as large as the frame, so
        // positions are doubled to match the frame again.
        if (view->inRetinaMonitor_ && view->retinaFactor_ == 1) {
            view->mouseX_ *= 2;
            view->mouseY_ *= 2;
        }
        if (view->captured_) {
            intptr_t id = 0;
            view->feedTouchMove(1, &id, &view->mouseX_, &view->mouseY_);
        }
        EventMouse event(EventMouse::MouseEventType::Move);
        Vec2 point = view->cursorPoint();
        event.setCursorPosition(point.x, point.y);
        // A move event names one button. With several held, left wins over right and right over
        // middle; with none held the event keeps the button it was constructed with.
        if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) {
            event.setMouseButton(EventMouse::MouseButton::Left);
        } else if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS) {
            event.setMouseButton(EventMouse::MouseButton::Right);
        } else if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS) {
            event.setMouseButton(EventMouse::MouseButton::Middle);
        }
        dispatchMouse(event);
    }

    static void onScroll(GLFWwindow*, double xOffset, double yOffset) {
        GLViewImpl* view = liveView;
        if (view == nullptr) return;
        EventMouse event(EventMouse::MouseEventType::Scroll);
        Vec2 point = view->cursorPoint();
        event.setCursorPosition(point.x, point.y);
        // GLFW counts scrolling up as positive and the event takes the opposite sign, so a
        // vertical step of 1 arrives as -1. The horizontal offset keeps its sign.
        event.setScrollData(static_cast<float>(xOffset), -static_cast<float>(yOffset));
        dispatchMouse(event);
    }

    static void onChar(GLFWwindow*, unsigned codePoint) {
        if (liveView == nullptr) return;
        // Surrogates and values above U+10FFFF encode to nothing and are dropped.
        std::string utf8;
        // The character is encoded as a one-character string, so the text input may receive
        // several bytes for one key: U+00E9 arrives as two. That is why the length is passed
        // along.
        if (!utf32ToUtf8(std::u32string(1, static_cast<char32_t>(codePoint)), utf8) ||
            isFilteredCharacter(codePoint))
            return;
        TextInputDispatcher::instance()->dispatchInsertText(utf8.data(), utf8.size());
    }

    static void onKey(GLFWwindow*, int key, int /*scancode*/, int action, int /*mods*/) {
        if (liveView == nullptr) return;
        int code = GLViewImpl::engineKeyCode(key);
        // Auto-repeat sends no keyboard event, so listeners see one press and one release however
        // long a key is held. Repeats do go on to the text input below, which lets a held key keep
        // deleting or moving.
        if (action != GLFW_REPEAT) {
            EventKeyboard event(code, action == GLFW_PRESS);
            if (EventDispatcher* d = dispatcher()) d->dispatchEvent(&event);
        }
        if (action == GLFW_RELEASE) return;
        // These are engine codes, not GLFW ones, and must stay in step with keyMap: GLFW's
        // backspace, 259, arrives here as 7, and left and right, 263 and 262, as 26 and 27. Other
        // keys reach the text input through onChar.
        switch (code) {
            case 6:
            case 21:
            case 23:
            case 24:
            case 26:
            case 27:
            case 36:
            case 46:
                TextInputDispatcher::instance()->dispatchControlKey(code);
                break;
            case 7:
                TextInputDispatcher::instance()->dispatchDeleteBackward();
                break;
            default:
                break;
        }
    }

    static void onWindowPos(GLFWwindow*, int, int) {
        if (liveView == nullptr) return;
        Director::instance()->setViewport();
    }

    static void onFramebufferSize(GLFWwindow*, int width, int height) {
        GLViewImpl* view = liveView;
        // A minimised window may report a size of zero, which would divide by zero below.
        if (view == nullptr || width == 0 || height == 0) return;
        Director::markSceneDirty();
        float factor = static_cast<float>(view->retinaFactor_) * view->frameZoomFactor_;
        // Compares the frame with the framebuffer to notice a move between monitors of different
        // pixel density. An 800 x 600 frame at zoom 1 and factor 1 with a 1600 x 1200 framebuffer
        // gives 0.5: the monitor has two pixels for each unit. Other ratios than 0.5 and 2 change
        // nothing.
        float fx = view->frameSize_.width / static_cast<float>(width) * factor;
        float fy = view->frameSize_.height / static_cast<float>(height) * factor;
        if (std::fabs(fx - 0.5f) < kEpsilon && std::fabs(fy - 0.5f) < kEpsilon) {
            view->inRetinaMonitor_ = true;
            view->retinaFactor_ = view->retinaEnabled_ ? 1 : 2;
            // For that 800 x 600 frame, retina enabled gives 0.5 * 1 * 1, a 400 x 300 window with
            // 800 x 600 pixels. Disabled, the factor is 2 and the window stays at 800 x 600.
            float scale = 0.5f * static_cast<float>(view->retinaFactor_) * view->frameZoomFactor_;
            glfwSetWindowSize(view->mainWindow_, static_cast<int>(view->frameSize_.width * scale),
                              static_cast<int>(view->frameSize_.height * scale));
        } else if (std::fabs(fx - 2.0f) < kEpsilon && std::fabs(fy - 2.0f) < kEpsilon) {
            // Twice as much frame as framebuffer means the window has left the dense monitor, for
            // example a 400 x 300 window that now has just 400 x 300 pixels for an 800 x 600
            // frame. The window goes back to frame size times zoom.
            view->inRetinaMonitor_ = false;
            view->retinaFactor_ = 1;
            glfwSetWindowSize(view->mainWindow_,
                              static_cast<int>(view->frameZoomFactor_ * view->frameSize_.width),
                              static_cast<int>(view->frameZoomFactor_ * view->frameSize_.height));
        }
    }

    static void onWindowSize(GLFWwindow*, int width, int height) {
        GLViewImpl* view = liveView;
        if (view == nullptr || width == 0 || height == 0) return;
        Director::markSceneDirty();
        // Without a policy there is no design size to fit into the new window, so the frame size
        // stays as it was.
        if (view->resolutionPolicy_ == ScalePolicy::Unset) return;
        Size design = view->designSize_;
        ScalePolicy policy = view->resolutionPolicy_;
        // At zoom 2 a window 1000 wide becomes a frame 500 wide. The design size is applied again
        // after that, because the scale has to be worked out from the new frame.
        view->setFrameSize(static_cast<float>(width) / view->frameZoomFactor_,
                           static_cast<float>(height) / view->frameZoomFactor_);
        view->setDesignSize(design.width, design.height, policy);
        Director::instance()->setViewport();
        // Sent last, so listeners that lay out their content find the new frame, design size and
        // viewport in place.
        if (EventDispatcher* d = dispatcher()) d->dispatchCustomEvent("glview_window_resized", nullptr);
    }

    static void onIconify(GLFWwindow*, int iconified) {
        if (liveView == nullptr) return;
        // A restored window shows whatever the server kept of it.
        if (iconified != GLFW_TRUE) Director::markSceneDirty();
        // The application may already be gone, or never have been constructed; the redraw
        // requested above does not depend on it.
        Application* application = Application::instance();
        if (application == nullptr) return;
        if (iconified == GLFW_TRUE) {
            application->didEnterBackground();
        } else {
            application->willEnterForeground();
        }
    }

    // Parts of the window lost their contents (uncovered, mapped again).
    static void onRefresh(GLFWwindow*) {
        if (liveView != nullptr) Director::markSceneDirty();
    }

    static void onContentScale(GLFWwindow*, float, float) {
        if (liveView != nullptr) Director::markSceneDirty();
    }

    static void onCloseRequest(GLFWwindow* window) {
        // Without a handler the close flag GLFW has set stays set, and windowShouldClose then ends
        // the run loop.
        if (liveView == nullptr || !liveView->closeRequestHandler_) return;
        // Cleared before the handler runs, not after, so a handler that calls end() and sets the
        // flag again does close the window.
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        // A copy: the handler may replace itself.
        std::function<void()> handler = liveView->closeRequestHandler_;
        handler();
    }

    static void onFocus(GLFWwindow*, int focused) {
        if (liveView == nullptr) return;
        if (EventDispatcher* d = dispatcher()) {
            d->dispatchCustomEvent(focused == GLFW_TRUE ? "glview_window_focused" : "glview_window_unfocused",
                                   nullptr);
        }
    }
};

GLViewImpl* GLViewImpl::createWindowed(const std::string& name, const Rect& rect, float zoom,
                                       bool resizable) {
    // The nothrow form returns null when memory runs out, which the check below turns into a null
    // result for the caller.
    GLViewImpl* view = new (std::nothrow) GLViewImpl(true);
    if (view == nullptr) return nullptr;
    if (!view->initWindowed(name, rect.size.width, rect.size.height, zoom, resizable)) {
        // Failure gives up the reference new created, and success hands it to the release pool. A
        // caller that keeps the view must retain it, as Application::run does.
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

int GLViewImpl::engineKeyCode(int glfwKey) {
    const auto& keys = keyMap();
    const auto found = keys.find(glfwKey);
    // Keys missing from the map and keys mapped to 0 look the same to the caller.
    return found != keys.end() ? found->second : 0;
}

GLViewImpl::GLViewImpl(bool initGlfw) {
    viewName_ = "engine";
    // Set before the error callback is installed, because onError ignores messages while there is
    // no view; otherwise the reason for a failed glfwInit would be lost. A view constructed later
    // takes the callbacks over from an earlier one.
    liveView = this;
    if (initGlfw) {
        glfwSetErrorCallback(GLViewImplCallbacks::onError);
        glfwInitialised_ = glfwInit() == GLFW_TRUE;
    }
}

GLViewImpl::~GLViewImpl() {
    // Cleared first, so callbacks that fire during glfwTerminate do not reach a view being
    // destroyed. A newer view that has taken over is left in place.
    if (liveView == this) liveView = nullptr;
    // Also destroys the window, since end() merely forgets the pointer. Without a successful
    // glfwInit the call does nothing.
    glfwTerminate();
    releaseAllTouches();
}

bool GLViewImpl::initWindowed(const std::string& name, float width, float height, float zoom,
                              bool resizable) {
    setViewName(name);
    // Stored before the window is created, because the requested size and the frame size below are
    // worked out with it.
    frameZoomFactor_ = zoom;

    const ContextAttributes& attributes = getContextAttributes();
    if (!glfwInitialised_) {
        // GLFW already reported why; every further call would only add
        // "not initialized" to the collected errors.
        showMessageBox("Can't create window\nMore info: \n" + glfwErrorText_, "Error launch application");
        return false;
    }
    // Hints affect windows created after them, so all of them come before glfwCreateWindow.
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    // Hidden until its first frame is drawn (swapBuffers shows it).
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, attributes.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, attributes.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, attributes.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, attributes.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, attributes.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, attributes.stencilBits);
    glfwWindowHint(GLFW_SAMPLES, attributes.multisamplesCount);

    // The cast drops the fraction: a width of 333 at zoom 1.5 asks for 499. Comparing the
    // framebuffer with this integer, not with 499.5, keeps rounding from being taken for a refused
    // size.
    int requestedWidth = static_cast<int>(width * frameZoomFactor_);
    int requestedHeight = static_cast<int>(height * frameZoomFactor_);
    // A null monitor_ gives an ordinary window and a set one full screen on that monitor. The last
    // argument says that no other window's OpenGL objects are shared.
    mainWindow_ = glfwCreateWindow(requestedWidth, requestedHeight, viewName_.c_str(), monitor_, nullptr);
    if (mainWindow_ == nullptr) {
        std::string message = "Can't create window";
        if (!glfwErrorText_.empty()) message += "\nMore info: \n" + glfwErrorText_;
        showMessageBox(message, "Error launch application");
        return false;
    }

    int framebufferWidth = 0, framebufferHeight = 0;
    glfwGetFramebufferSize(mainWindow_, &framebufferWidth, &framebufferHeight);
    float frameWidth = width, frameHeight = height;
    // The window system may grant another size than asked for. If 1280 was requested at zoom 2 and
    // the framebuffer is 1024 wide, the frame becomes 512. When the sizes match, the caller's
    // exact value is kept.
    if (framebufferWidth != requestedWidth) frameWidth = static_cast<float>(framebufferWidth) / zoom;
    if (framebufferHeight != requestedHeight) frameHeight = static_cast<float>(framebufferHeight) / zoom;

    // glGetString, glewInit and prepareContext below all work on the current context, so this has
    // to come before them.
    glfwMakeContextCurrent(mainWindow_);
    // Making the context current sized its back buffer to the window.
    bufferWidth_ = framebufferWidth;
    bufferHeight_ = framebufferHeight;
    // Frames are paced by the run loop, never by the buffer swap.
    glfwSwapInterval(0);

    glfwSetMouseButtonCallback(mainWindow_, GLViewImplCallbacks::onMouseButton);
    glfwSetCursorPosCallback(mainWindow_, GLViewImplCallbacks::onCursorPos);
    glfwSetScrollCallback(mainWindow_, GLViewImplCallbacks::onScroll);
    glfwSetCharCallback(mainWindow_, GLViewImplCallbacks::onChar);
    glfwSetKeyCallback(mainWindow_, GLViewImplCallbacks::onKey);
    glfwSetWindowPosCallback(mainWindow_, GLViewImplCallbacks::onWindowPos);
    glfwSetFramebufferSizeCallback(mainWindow_, GLViewImplCallbacks::onFramebufferSize);
    glfwSetWindowSizeCallback(mainWindow_, GLViewImplCallbacks::onWindowSize);
    glfwSetWindowIconifyCallback(mainWindow_, GLViewImplCallbacks::onIconify);
    glfwSetWindowFocusCallback(mainWindow_, GLViewImplCallbacks::onFocus);
    glfwSetWindowCloseCallback(mainWindow_, GLViewImplCallbacks::onCloseRequest);
    glfwSetWindowRefreshCallback(mainWindow_, GLViewImplCallbacks::onRefresh);
    glfwSetWindowContentScaleCallback(mainWindow_, GLViewImplCallbacks::onContentScale);

    // Comes after the callbacks are installed, so a resize it causes is seen by them. The window
    // is still hidden, so the call also waits for the size to take effect.
    setFrameSize(frameWidth, frameHeight);

    const char* versionText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (parseGlVersion(versionText) < 1.5) {
        char message[256] = {};
        std::snprintf(
            message, sizeof message,
            "OpenGL 1.5 or higher is required (your version is %s). Please upgrade the driver of your "
            "video card.",
            versionText ? versionText : "");
        showMessageBox(message, "OpenGL version too old");
        return false;
    }

    // The GLEW flags and glewIsSupported below have no meaning until glewInit has succeeded, hence
    // the else branch.
    GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK) {
        showMessageBox(reinterpret_cast<const char*>(glewGetErrorString(glewResult)), "OpenGL error");
    } else {
        log(GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader ? "Ready for GLSL" : "Not totally ready :(");
        log(glewIsSupported("GL_VERSION_2_0") ? "Ready for OpenGL 2.0" : "OpenGL 2.0 not supported");
        if (!probeFramebufferObjects()) {
            showMessageBox("No OpenGL framebuffer support. Please upgrade the driver of your video card.",
                           "OpenGL error");
        }
    }

    backend::Device::prepareContext(attributes.multisamplesCount > 0);
    return true;
}

// Forgetting the pointer makes windowShouldClose true and turns later swaps, cursor changes and
// icon changes into no-ops. The window itself lives until the destructor. release() comes last
// because it may destroy this view, after which no member may be touched; Application::run holds
// its own reference and can go on using the view.
void GLViewImpl::end() {
    if (mainWindow_ != nullptr) {
        glfwSetWindowShouldClose(mainWindow_, GLFW_TRUE);
        mainWindow_ = nullptr;
    }
    release();
}

void GLViewImpl::swapBuffers() {
    if (mainWindow_ == nullptr) return;
    if (!shown_) {
        presentWhileHidden();
        // presentWhileHidden may have thrown the frame away because of its size, so the report
        // waits for the call that really shows the window.
        if (shown_) reportFirstFrameShown();
        // Frames go on until one is on screen and the backdrop is cleared.
        Director::markSceneDirty();
        return;
    }
    glfwSwapBuffers(mainWindow_);
    // The server painted the backdrop when it mapped the window, and frames
    // have been drawn over it since.
    if (backdropSet_ && glfwGetWindowAttrib(mainWindow_, GLFW_VISIBLE) == GLFW_TRUE) {
        clearWindowBackdrop(mainWindow_);
        backdropSet_ = false;
    }
    // The window is not visible yet, so the backdrop has to stay. Asking for another frame brings
    // control back here; with a still scene the run loop could otherwise sleep and leave the
    // backdrop set.
    if (backdropSet_) Director::markSceneDirty();
}

void GLViewImpl::presentWhileHidden() {
    int width = 0, height = 0;
    glfwGetFramebufferSize(mainWindow_, &width, &height);
    // For example, a frame drawn at 800 x 600 is skipped when the window has since become 1024 x
    // 768. The new size is remembered, so the next frame passes this test unless the window
    // changes again.
    if (width != bufferWidth_ || height != bufferHeight_) {
        // Drawn into a buffer of a size the window no longer has: not shown.
        // After this swap the driver sizes the next frame's buffer anew.
        glfwSwapBuffers(mainWindow_);
        bufferWidth_ = width;
        bufferHeight_ = height;
        return;
    }
    // Read before the swap, because the contents of the back buffer are undefined after it.
    const std::vector<uint8_t> picture = backend::Device::readWindowBackBuffer(width, height);
    // The swap itself reaches no screen while the window is unmapped.
    glfwSwapBuffers(mainWindow_);
    // Set before the window is shown, so the first thing on screen is the drawn picture. If it
    // cannot be set, backdropSet_ stays false, the window is shown all the same and swapBuffers
    // has nothing to clear.
    backdropSet_ = setWindowBackdrop(mainWindow_, picture, width, height);
    glfwShowWindow(mainWindow_);
    shown_ = true;
}

bool GLViewImpl::windowShouldClose() {
    // The pointer is null once end() has been called, and is tested first because GLFW must not be
    // given a null window.
    return mainWindow_ == nullptr || glfwWindowShouldClose(mainWindow_) != 0;
}

void GLViewImpl::pollEvents() {
    // The callbacks above run inside this call, on the calling thread, so their events are
    // dispatched before it returns.
    if (glfwInitialised_) glfwPollEvents();
}

void GLViewImpl::waitEvents(float seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!glfwInitialised_ || !(seconds > 0.0f)) return;
    // Infinity means no timer is pending. It needs the call without a timeout, since
    // glfwWaitEventsTimeout takes finite values only; input or wakeUp() still ends the wait.
    if (std::isinf(seconds)) {
        glfwWaitEvents();
    } else {
        glfwWaitEventsTimeout(seconds);
    }
}

void GLViewImpl::wakeUp() {
    // glfwPostEmptyEvent may be called from any thread, which is what allows the scheduler to use
    // this to end a wait on the main thread.
    if (glfwInitialised_) glfwPostEmptyEvent();
}

void GLViewImpl::setFrameSize(float width, float height) {
    GLView::setFrameSize(width, height);
    applyFrameSize();
}

void GLViewImpl::applyFrameSize() {
    // An empty or not yet known frame size leaves the window and the retina state alone.
    if (!(frameSize_.width > 0 && frameSize_.height > 0)) return;
    if (inRetinaMonitor_) retinaFactor_ = 1;
    if (mainWindow_ != nullptr) {
        // A 960 x 640 frame at zoom 0.5 and factor 1 gives a 480 x 320 window.
        float scale = static_cast<float>(retinaFactor_) * frameZoomFactor_;
        const int width = static_cast<int>(frameSize_.width * scale);
        const int height = static_cast<int>(frameSize_.height * scale);
        glfwSetWindowSize(mainWindow_, width, height);
        // A window manager may carry the resize out later. While the window
        // is hidden, what comes before showing it (centring it on its size,
        // drawing its first frame) needs the size it will be shown at.
        if (!shown_) waitForWindowSize(mainWindow_, width, height);
    }
    // The monitor state is judged anew by the next onFramebufferSize, starting from the size just
    // set.
    inRetinaMonitor_ = false;
}

void GLViewImpl::setZoom(float zoom) {
    // A change too small to matter causes no resize.
    if (std::fabs(zoom - frameZoomFactor_) < kEpsilon) return;
    frameZoomFactor_ = zoom;
    applyFrameSize();
}

void GLViewImpl::setFrameSizeAndZoom(float width, float height, float zoom) {
    // Stored first, so the window is resized once with both new values instead of passing through
    // a size made of the new frame and the old zoom.
    frameZoomFactor_ = zoom;
    setFrameSize(width, height);
}

void GLViewImpl::setCursorVisible(bool visible) {
    if (mainWindow_ == nullptr) return;
    // Hidden applies while the cursor is over the window; it can still leave freely and its
    // position is still reported.
    glfwSetInputMode(mainWindow_, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

void GLViewImpl::setIcon(const std::vector<std::string>& paths) {
    if (paths.empty() || mainWindow_ == nullptr) return;
    std::vector<IconImage> images;
    for (const std::string& path : paths) {
        IconImage image;
        // Pictures that cannot be decoded are skipped, and the icon is set as long as one remains.
        if (loadIconImage(path, &image)) images.push_back(std::move(image));
    }
    if (images.empty()) return;
    // The pictures hold bare pointers into images, so images is filled first and must stay
    // unchanged until setWindowIcon has returned.
    std::vector<IconPicture> pictures;
    for (const IconImage& image : images)
        pictures.push_back(IconPicture{image.width, image.height, image.pixels.data()});
    if (!setWindowIcon(mainWindow_, pictures))
        log("GLViewImpl: the window system took none of the icon pictures");
}

void GLViewImpl::setIcon(const std::string& path) {
    // Naming the vector type makes sure the list overload is called, not this one again.
    setIcon(std::vector<std::string>{path});
}

void GLViewImpl::setDefaultIcon() {
    // The empty list belongs to this method: setIcon returns early when no picture could be loaded
    // and so never passes one.
    if (mainWindow_ != nullptr) setWindowIcon(mainWindow_, {});
}

float GLViewImpl::primaryMonitorContentScale() const {
    if (!glfwInitialised_) return 1.0f;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return 1.0f;
    float x = 0.0f, y = 0.0f;
    glfwGetMonitorContentScale(monitor, &x, &y);
    const float scale = std::max(x, y);
    // The larger axis wins, so 1.25 by 1.5 gives 1.5. A zero or non-finite answer falls back to 1,
    // which lets callers multiply or divide by the result.
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

NativeWindowHandle GLViewImpl::nativeWindow() const {
    return nativeWindowHandle(mainWindow_);
}

Vec2 GLViewImpl::cursorPoint() const {
    // Moves the origin to the viewport's corner, flips y, because GLFW counts down from the top,
    // and divides by the design scale. With a viewport at (0, 60) of 800 x 480, scale 2 and the
    // mouse at (400, 100), the result is (200, (60 + 480 - 100) / 2) = (200, 220).
    return Vec2((mouseX_ - viewportRect_.origin.x) / scaleX_,
                (viewportRect_.origin.y + viewportRect_.size.height - mouseY_) / scaleY_);
}

}  // namespace engine
