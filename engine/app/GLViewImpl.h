#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/2d/GLView.h"

struct GLFWwindow;
struct GLFWmonitor;

namespace engine {

// The GL view bound to a desktop window with an OpenGL context through GLFW.
// Every window is borderless. It turns the window's mouse, keyboard and
// window notifications into engine events, all delivered inside pollEvents
// on the main thread. One live view at a time: the GLFW callbacks reach it
// through a process-wide pointer that the constructor sets and the
// destructor clears. GLFW is initialised by the view and terminated when it
// is destroyed.
//
// The window is created hidden and stays so while the application sizes and
// places it. The first frame drawn at the window's size shows it, and is what
// the window shows while it maps: it appears once, at its place, with its
// picture.
//
// The director draws only when the picture may have changed; the view asks
// it for a frame whenever the window's own contents are stale: exposed,
// restored from minimised, resized, rescaled, and until the first frame is
// on screen and its backdrop cleared.
class GLViewImpl : public GLView {
public:
    // Opens a window of rect's size times zoom titled name; the view comes
    // back autoreleased, or null when the window or context failed.
    static GLViewImpl* createWindowed(const std::string& name, const Rect& rect, float zoom = 1.0f,
                                      bool resizable = false);

    // The engine key code of a GLFW key; unknown keys give 0.
    static int engineKeyCode(int glfwKey);

    ~GLViewImpl() override;

    void end() override;
    bool isContextReady() override { return mainWindow_ != nullptr; }
    void swapBuffers() override;
    void setKeyboardState(bool) override {}
    bool windowShouldClose() override;
    void pollEvents() override;
    void waitEvents(float seconds) override;
    void wakeUp() override;

    void setFrameSize(float width, float height) override;
    void setZoom(float zoom) override;
    // Both at once, with one resize of the window: a resize in between
    // would be reported back later and taken for the user's.
    void setFrameSizeAndZoom(float width, float height, float zoom);
    float getZoom() const override { return frameZoomFactor_; }
    void setCursorVisible(bool visible) override;
    int getPixelRatio() const override { return retinaFactor_; }

    void setIcon(const std::vector<std::string>& paths) override;
    void setIcon(const std::string& path) override;
    void setDefaultIcon() override;

    NativeWindowHandle nativeWindow() const override;

    // What happens when the window manager asks the window to close (its
    // close message: Alt+F4, a close item of a task bar). With a handler the
    // window stays open and the handler decides, on the main thread inside
    // pollEvents; without one the window closes and the run loop ends.
    void setCloseRequestHandler(std::function<void()> handler) { closeRequestHandler_ = std::move(handler); }

    // The primary monitor's content scale (the larger of its two axes): how
    // much the desktop enlarges what it draws there, 1 on an unscaled screen
    // or when the window system does not say.
    float primaryMonitorContentScale() const;

    GLFWwindow* getWindow() const { return mainWindow_; }
    // Errors GLFW reported, collected for the window-creation failure text.
    const std::string& getGlfwErrorText() const { return glfwErrorText_; }
    bool isCaptured() const { return captured_; }
    // Whether the first frame has shown the window.
    bool isShown() const { return shown_; }

protected:
    explicit GLViewImpl(bool initGlfw);

    bool initWindowed(const std::string& name, float width, float height, float zoom, bool resizable);
    float pixelFactor() const override { return static_cast<float>(retinaFactor_) * frameZoomFactor_; }

private:
    friend struct GLViewImplCallbacks;

    void applyFrameSize();
    // A swap while the window is hidden. The first frame drawn at the
    // window's size becomes its backdrop, then the window is shown.
    void presentWhileHidden();
    // The cursor in design units with y growing upwards.
    Vec2 cursorPoint() const;

    bool captured_ = false;
    bool inRetinaMonitor_ = false;
    bool retinaEnabled_ = false;
    int retinaFactor_ = 1;
    float frameZoomFactor_ = 1.0f;
    GLFWwindow* mainWindow_ = nullptr;
    GLFWmonitor* monitor_ = nullptr;
    std::string glfwErrorText_;
    float mouseX_ = 0.0f;
    float mouseY_ = 0.0f;
    bool glfwInitialised_ = false;
    std::function<void()> closeRequestHandler_;
    bool shown_ = false;
    // The window's size in pixels when the driver last sized its back
    // buffer: when the context was made current, then at each swap (the
    // frame after a swap is drawn at the size the window had then).
    int bufferWidth_ = 0;
    int bufferHeight_ = 0;
    // The first frame is the window's backdrop until the window is on screen.
    bool backdropSet_ = false;
};

}  // namespace engine
