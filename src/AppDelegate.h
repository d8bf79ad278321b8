#pragma once

#include <functional>

#include "engine/app/Application.h"
#include "engine/base/Size.h"
#include "engine/platform/DesktopWindow.h"
#include "src/installer/PackageSettings.h"

// The launcher's application: chooses the GL context, opens and places the
// 1070 x 569 borderless window, fixes the design resolution and frame rate
// and starts the launcher scene. Minimising stops the frames, restoring
// starts them again. Closing the window through the window manager takes
// the close button's path, so the client window is told either way.
class AppDelegate : public engine::Application {
public:
    // settings: what the scene fetches and accepts (the built-in values
    // alone by default).
    explicit AppDelegate(engine::extension::PackageSettings settings = engine::extension::PackageSettings());
    ~AppDelegate() override;

    bool didFinishLaunching() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void initContextAttributes() override;
    int getTargetPlatform() override { return 0; }

    // Called once the window exists, with its handle (the launcher publishes
    // it for a second launcher to bring forward).
    void setWindowOpenedHandler(std::function<void(engine::NativeWindowHandle)> handler) {
        windowOpened_ = std::move(handler);
    }

    // Content scale for a frame: the resolution bucket above the frame's
    // height decides, measured against the 480 x 320 design resolution.
    static float contentScaleForFrame(const engine::Size& frameSize);

private:
    const engine::extension::PackageSettings settings_;
    std::function<void(engine::NativeWindowHandle)> windowOpened_;
};
