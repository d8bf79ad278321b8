#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Value.h"

namespace engine {

// The engine's process-wide store of build facts, GPU capabilities and
// settings. Created with the four build facts; the director calls
// collectGpuInfo() once the GL context is current. Main thread only.
class Configuration : public Ref {
public:
    static Configuration* instance();
    // Releases the shared object; the next instance() makes a fresh one.
    static void destroyInstance();

    // Stores the build facts. Returns true.
    bool init();
    // Reads the GPU's identity, limits and extension support through the
    // backend device (created here if needed) and stores them. Calling it
    // again refreshes the same keys.
    void collectGpuInfo();

    // The stored value for key, or a copy of fallback when the key is absent
    // (nothing is stored then).
    Value lookup(const std::string& key, const Value& fallback = Value::Null) const;
    std::size_t keyCount() const { return values_.size(); }

    // False until collectGpuInfo() has run.
    bool hasPVRTC() const { return supportsPVRTC_; }
    bool hasETC1() const { return supportsETC1_; }
    bool hasS3TC() const { return supportsS3TC_; }
    bool hasATITC() const { return supportsATITC_; }
    bool hasNPOT() const { return supportsNPOT_; }
    bool hasBGRA8888() const { return supportsBGRA8888_; }
    bool hasDiscardFramebuffer() const { return supportsDiscardFramebuffer_; }
    bool hasVertexArrayObject() const { return supportsVertexArrayObject_; }
    bool hasMapBuffer() const { return supportsMapBuffer_; }
    bool hasDepth24() const { return supportsDepth24_; }
    bool hasPackedDepthStencil() const { return supportsPackedDepthStencil_; }

    // Asked of the backend device each time; 0 when it has no information.
    int maxTextureSize() const;

    int directionalLightLimit() const { return maxDirectionalLights_; }
    int pointLightLimit() const { return maxPointLights_; }
    int spotLightLimit() const { return maxSpotLights_; }

private:
    Configuration() = default;

    bool supportsPVRTC_ = false;
    bool supportsETC1_ = false;
    bool supportsS3TC_ = false;
    bool supportsATITC_ = false;
    bool supportsNPOT_ = false;
    bool supportsBGRA8888_ = false;
    bool supportsDiscardFramebuffer_ = false;
    bool supportsVertexArrayObject_ = false;
    bool supportsMapBuffer_ = false;
    bool supportsDepth24_ = false;
    bool supportsPackedDepthStencil_ = false;

    int maxDirectionalLights_ = 1;
    int maxPointLights_ = 1;
    int maxSpotLights_ = 1;

    ValueMap values_;
};

}  // namespace engine
