#pragma once

#include <functional>

#include "engine/renderer/RenderCommand.h"

namespace engine {

// Runs a function at its place in the frame's order (the frame's clear is
// one). The renderer calls it after flushing the triangles batched before it.
class CallbackCommand : public RenderCommand {
public:
    CallbackCommand();
    ~CallbackCommand() override;

    void init(float globalOrder);
    void init(float globalOrder, const Mat4& modelView, uint32_t flags);
    void execute() const;

    std::function<void()> func;
};

}  // namespace engine
