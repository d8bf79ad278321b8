#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// Depth and stencil settings of a draw, made by
// Device::createDepthStencilState (autoreleased).
class DepthStencilState : public Ref {
public:
    const DepthStencilDescriptor& getDescriptor() const { return descriptor_; }
    bool isStencilEnabled() const { return descriptor_.stencilTestEnabled; }

protected:
    explicit DepthStencilState(const DepthStencilDescriptor& descriptor);

    DepthStencilDescriptor descriptor_;
    // Front and back descriptors agree in all six fields.
    bool isBackFrontStencilEqual_ = false;
};

}  // namespace backend
}  // namespace engine
