#pragma once

#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/backend/TextureBackend.h"

namespace engine {

// Reads the framebuffer back at its place in the frame and hands the pixels
// (top row first) to its function.
class CaptureScreenCallbackCommand : public RenderCommand {
public:
    CaptureScreenCallbackCommand();
    ~CaptureScreenCallbackCommand() override;

    void init(float globalOrder);

    backend::PixelCallback func;
};

}  // namespace engine
