/*
 * Passes the descriptor to the base class, which stores it; there is no GL state to set.
 */
#include "engine/renderer/backend/DepthStencilStateNull.h"

namespace engine {
namespace backend {

DepthStencilStateNull::DepthStencilStateNull(const DepthStencilDescriptor& descriptor)
    : DepthStencilState(descriptor) {}

}  // namespace backend
}  // namespace engine
