#pragma once

#include "engine/renderer/backend/ShaderModule.h"

namespace engine {
namespace backend {

// A shader stage that is never compiled: the null program reads its
// declarations from the source text.
class ShaderModuleNull : public ShaderModule {
public:
    ShaderModuleNull(ShaderStage stage, const std::string& source);
};

}  // namespace backend
}  // namespace engine
