/*
 * Keeps a copy of the descriptor and compares its two stencil faces once, when the state is built.
 */
#include "engine/renderer/backend/DepthStencilState.h"

namespace engine {
namespace backend {

DepthStencilState::DepthStencilState(const DepthStencilDescriptor& descriptor)
    : descriptor_(descriptor),
      isBackFrontStencilEqual_(descriptor.backFaceStencil == descriptor.frontFaceStencil) {}

}  // namespace backend
}  // namespace engine
