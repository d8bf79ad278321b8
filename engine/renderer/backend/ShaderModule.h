#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// One compiled shader stage. Modules are shared through the ShaderCache, so
// a source used by several programs is compiled once.
class ShaderModule : public Ref {
public:
    ShaderStage getShaderStage() const { return stage_; }
    // The 32-bit FNV-1a hash of the source text (the cache key).
    uint32_t getHashValue() const { return hash_; }
    const std::string& getSource() const { return source_; }

    // FNV-1a, offset basis 0x811C9DC5, prime 16777619.
    static uint32_t hashSource(const std::string& source);

protected:
    ShaderModule(ShaderStage stage, const std::string& source)
        : stage_(stage), hash_(hashSource(source)), source_(source) {}

    ShaderStage stage_;
    uint32_t hash_;
    std::string source_;
};

}  // namespace backend
}  // namespace engine
