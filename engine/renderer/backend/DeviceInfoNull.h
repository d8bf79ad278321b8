#pragma once

#include "engine/renderer/backend/DeviceInfo.h"

namespace engine {
namespace backend {

// Fixed limits of a GPU that does not exist: generous sizes, no extension.
class DeviceInfoNull : public DeviceInfo {
public:
    static constexpr int kMaxTextureSize = 16384;

    bool init() override;
    const char* getVendor() const override { return "Lornfell"; }
    const char* getRenderer() const override { return "null device"; }
    const char* getVersion() const override { return "0"; }
    const char* getExtension() const override { return ""; }
    bool supportsFeature(FeatureType) const override { return false; }
};

}  // namespace backend
}  // namespace engine
