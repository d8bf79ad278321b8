#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/ShaderModule.h"

namespace engine {
namespace backend {

// Process-wide cache of compiled shader modules, keyed by the FNV-1a hash
// of the source. The cache holds one reference to every module; programs
// hold their own. A hash shared by two different sources (or one source
// asked for as two stages) gets separate modules under the same key, never
// the wrong module.
class ShaderCache {
public:
    static ShaderCache* getInstance();
    static void destroyInstance();

    // The module for (stage, source), compiled on first request. Not
    // retained for the caller.
    ShaderModule* newVertexShaderModule(const std::string& source);
    ShaderModule* newFragmentShaderModule(const std::string& source);
    ShaderModule* moduleFor(ShaderStage stage, const std::string& source);

    // Drops modules that only the cache still references.
    void removeUnusedShader();
    // Number of modules held (for diagnostics and tests).
    std::size_t size() const;

private:
    ShaderCache() = default;

    std::unordered_map<uint32_t, std::vector<RefPtr<ShaderModule>>> modules_;
};

}  // namespace backend
}  // namespace engine
