#pragma once

#include <string>

#include "engine/2d/GLView.h"

namespace engine {

// A GL view with no window and no context: a fixed frame size, no input of
// its own (touches can still be fed), and a swap that only counts. It draws
// through the null device, so the director runs whole frames (scheduler,
// actions, scene visit, renderer batching) with no display, and the device's
// log tells what each frame would have drawn.
class HeadlessGLView : public GLView {
public:
    // A view of width x height frame units, autoreleased. Selects the null
    // device; null (with a log line) when a GL device is already in use.
    static HeadlessGLView* create(const std::string& name, float width, float height);

    ~HeadlessGLView() override;

    // Gives up the reference the owner handed over.
    void end() override;
    // Always ready: the null device needs no context.
    bool isContextReady() override { return true; }
    void swapBuffers() override { ++swaps_; }
    void setKeyboardState(bool) override {}
    // True once end() ran.
    bool windowShouldClose() override { return ended_; }
    NativeWindowHandle nativeWindow() const override { return 0; }

    unsigned getSwapCount() const { return swaps_; }

protected:
    HeadlessGLView() = default;

private:
    unsigned swaps_ = 0;
    bool ended_ = false;
};

}  // namespace engine
