#pragma once

#include "engine/renderer/backend/DepthStencilState.h"

namespace engine {
namespace backend {

// Depth and stencil settings kept as given; nothing is applied.
class DepthStencilStateNull : public DepthStencilState {
public:
    explicit DepthStencilStateNull(const DepthStencilDescriptor& descriptor);
};

}  // namespace backend
}  // namespace engine
