/*
 * Keeps one lazily created cache and hands out shader modules from it. Both public factories go
 * through moduleFor, which narrows by source hash and then compares stage and full text, so a hash
 * collision costs only a longer scan. Callers get a borrowed pointer and must take their own
 * reference before removeUnusedShader runs.
 */
#include "engine/renderer/backend/ShaderCache.h"

#include <iterator>

#include "engine/renderer/backend/Device.h"

namespace engine {
namespace backend {

namespace {
ShaderCache* gShaderCache = nullptr;
}  // namespace

ShaderCache* ShaderCache::getInstance() {
    if (gShaderCache == nullptr) gShaderCache = new ShaderCache();
    return gShaderCache;
}

void ShaderCache::destroyInstance() {
    delete gShaderCache;
    gShaderCache = nullptr;
}

ShaderModule* ShaderCache::newVertexShaderModule(const std::string& source) {
    return moduleFor(ShaderStage::Vertex, source);
}

ShaderModule* ShaderCache::newFragmentShaderModule(const std::string& source) {
    return moduleFor(ShaderStage::Fragment, source);
}

ShaderModule* ShaderCache::moduleFor(ShaderStage stage, const std::string& source) {
    auto& bucket = modules_[ShaderModule::hashSource(source)];
    for (const auto& module : bucket) {
        if (module->getShaderStage() == stage && module->getSource() == source) return module.get();
    }
    ShaderModule* module = Device::instance()->newShaderModule(stage, source);
    if (module == nullptr) return nullptr;
    // Adopting takes over the reference the new module came with, leaving the cache's single
    // reference that removeUnusedShader tests for.
    bucket.push_back(RefPtr<ShaderModule>::adopt(module));
    return module;
}

void ShaderCache::removeUnusedShader() {
    for (auto it = modules_.begin(); it != modules_.end();) {
        auto& bucket = it->second;
        for (auto m = bucket.begin(); m != bucket.end();) {
            // Erasing yields the following element, so the iterator advances only when the module
            // is kept.
            m = (*m)->getReferenceCount() == 1 ? bucket.erase(m) : m + 1;
        }
        it = bucket.empty() ? modules_.erase(it) : std::next(it);
    }
}

std::size_t ShaderCache::size() const {
    std::size_t count = 0;
    for (const auto& entry : modules_) count += entry.second.size();
    return count;
}

}  // namespace backend
}  // namespace engine
