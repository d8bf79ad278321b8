/*
 * Fills in constant limits without asking any GPU, so it succeeds with no GL context.
 */
#include "engine/renderer/backend/DeviceInfoNull.h"

namespace engine {
namespace backend {

bool DeviceInfoNull::init() {
    maxTextureSize_ = kMaxTextureSize;
    maxAttributes_ = 16;
    maxTextureUnits_ = 16;
    return true;
}

}  // namespace backend
}  // namespace engine
