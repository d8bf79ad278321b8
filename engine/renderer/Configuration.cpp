/*
 * Keeps one lazily created store of named values. instance() fills in the build facts;
 * collectGpuInfo() later asks the backend device and writes each capability twice, into a member
 * flag for the getters and into the map for lookup(). The numeric limits go into the map only, and
 * the texture limit is also passed on to the image decoders.
 */
#include "engine/renderer/Configuration.h"

#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/DeviceInfo.h"
#include "engine/renderer/image/DecodedImage.h"

namespace engine {

namespace {
// Null until the first instance() call.
Configuration* gConfiguration = nullptr;

constexpr const char* kEngineVersion = "engine-1.0";
}  // namespace

Configuration* Configuration::instance() {
    if (gConfiguration == nullptr) {
        gConfiguration = new Configuration();
        // Runs before the pointer is returned, so callers find the build facts already stored.
        gConfiguration->init();
    }
    return gConfiguration;
}

void Configuration::destroyInstance() {
    safeRelease(gConfiguration);
}

bool Configuration::init() {
    values_["engine.version"] = Value(kEngineVersion);
    values_["engine.compiled_with_profiler"] = Value(false);
    values_["engine.compiled_with_gl_state_cache"] = Value(true);
    values_["engine.build_type"] = Value("RELEASE");
    return true;
}

void Configuration::collectGpuInfo() {
    using backend::FeatureType;
    const backend::DeviceInfo* info = backend::Device::instance()->getDeviceInfo();
    // Missing device information counts as no support, so the flags read through this become
    // false.
    auto feature = [info](FeatureType type) { return info != nullptr && info->supportsFeature(type); };

    // The keys are stored even without device information, with limits of 0, so a later lookup()
    // finds them and does not use its fallback.
    values_["vendor"] = Value(info ? info->getVendor() : "");
    values_["renderer"] = Value(info ? info->getRenderer() : "");
    values_["version"] = Value(info ? info->getVersion() : "");

    values_["max_texture_size"] = Value(info ? info->getMaxTextureSize() : 0);
    // Decoders refuse a picture the GPU could not take before decoding it.
    image::setTextureSideLimit(info ? info->getMaxTextureSize() : 0);
    values_["max_vertex_attributes"] = Value(info ? info->getMaxAttributes() : 0);
    values_["max_texture_units"] = Value(info ? info->getMaxTextureUnits() : 0);
    values_["max_samples_allowed"] = Value(info ? info->getMaxSamplesAllowed() : 0);

    // Set without asking the device, so it is true even when info is null.
    supportsNPOT_ = true;
    values_["supports_NPOT"] = Value(supportsNPOT_);

    supportsETC1_ = false;  // no GL extension of this engine's names it
    values_["supports_ETC1"] = Value(supportsETC1_);
    supportsS3TC_ = feature(FeatureType::S3TC);
    values_["supports_S3TC"] = Value(supportsS3TC_);
    supportsATITC_ = feature(FeatureType::AMD_COMPRESSED_ATC);
    values_["supports_ATITC"] = Value(supportsATITC_);
    supportsPVRTC_ = feature(FeatureType::PVRTC);
    values_["supports_PVRTC"] = Value(supportsPVRTC_);
    supportsBGRA8888_ = feature(FeatureType::IMG_FORMAT_BGRA8888);
    values_["supports_BGRA8888"] = Value(supportsBGRA8888_);
    supportsDiscardFramebuffer_ = feature(FeatureType::DISCARD_FRAMEBUFFER);
    values_["supports_discard_framebuffer"] = Value(supportsDiscardFramebuffer_);
    supportsPackedDepthStencil_ = feature(FeatureType::PACKED_DEPTH_STENCIL);
    values_["supports_OES_packed_depth_stencil"] = Value(supportsPackedDepthStencil_);
    supportsVertexArrayObject_ = feature(FeatureType::VAO);
    values_["supports_vertex_array_object"] = Value(supportsVertexArrayObject_);
    supportsMapBuffer_ = feature(FeatureType::MAPBUFFER);
    values_["supports_OES_map_buffer"] = Value(supportsMapBuffer_);
    supportsDepth24_ = feature(FeatureType::DEPTH24);
    values_["supports_OES_depth24"] = Value(supportsDepth24_);
}

Value Configuration::lookup(const std::string& key, const Value& fallback) const {
    // find() is used because operator[] would insert a missing key, which a const method cannot
    // do.
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

int Configuration::maxTextureSize() const {
    // Goes to the device and not to values_, so the answer does not depend on collectGpuInfo()
    // having run.
    const backend::DeviceInfo* info = backend::Device::instance()->getDeviceInfo();
    return info ? info->getMaxTextureSize() : 0;
}

}  // namespace engine
