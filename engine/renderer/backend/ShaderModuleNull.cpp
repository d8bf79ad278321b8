/*
 * Passes stage and source to the base class, which stores and hashes them.
 */
#include "engine/renderer/backend/ShaderModuleNull.h"

namespace engine {
namespace backend {

ShaderModuleNull::ShaderModuleNull(ShaderStage stage, const std::string& source)
    : ShaderModule(stage, source) {}

}  // namespace backend
}  // namespace engine
