#pragma once

#include <cstdint>

namespace engine {
namespace backend {

// GPU capabilities the engine asks about (values are stable).
enum class FeatureType : int32_t {
    ETC1 = 0,                  // no GL extension maps to it: always false
    S3TC = 1,                  // GL_EXT_texture_compression_s3tc
    AMD_COMPRESSED_ATC = 2,    // GL_AMD_compressed_ATC_texture
    PVRTC = 3,                 // GL_IMG_texture_compression_pvrtc
    IMG_FORMAT_BGRA8888 = 4,   // GL_IMG_texture_format_BGRA8888
    DISCARD_FRAMEBUFFER = 5,   // GL_EXT_discard_framebuffer
    PACKED_DEPTH_STENCIL = 6,  // GL_OES_packed_depth_stencil
    VAO = 7,                   // any extension name containing vertex_array_object
    MAPBUFFER = 8,             // GL_OES_mapbuffer
    DEPTH24 = 9,               // GL_OES_depth24
};

// The GPU's identity and limits, read once when the device is created.
class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;

    virtual bool init() = 0;
    virtual const char* getVendor() const = 0;
    virtual const char* getRenderer() const = 0;
    virtual const char* getVersion() const = 0;
    virtual const char* getExtension() const = 0;
    virtual bool supportsFeature(FeatureType feature) const = 0;

    int getMaxTextureSize() const { return maxTextureSize_; }
    int getMaxAttributes() const { return maxAttributes_; }
    int getMaxTextureUnits() const { return maxTextureUnits_; }
    // Never read from the GPU: always 0.
    int getMaxSamplesAllowed() const { return maxSamplesAllowed_; }

protected:
    int maxAttributes_ = 0;
    int maxTextureSize_ = 0;
    int maxTextureUnits_ = 0;
    int maxSamplesAllowed_ = 0;
};

}  // namespace backend
}  // namespace engine
