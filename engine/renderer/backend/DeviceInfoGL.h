#pragma once

#include <string>

#include "engine/renderer/backend/DeviceInfo.h"

namespace engine {
namespace backend {

class DeviceInfoGL : public DeviceInfo {
public:
    bool init() override;
    const char* getVendor() const override;
    const char* getRenderer() const override;
    const char* getVersion() const override;
    const char* getExtension() const override { return extensions_.c_str(); }
    bool supportsFeature(FeatureType feature) const override;

    // Whether an extension list names the feature (a substring match, so
    // vendor variants of vertex_array_object count).
    static bool extensionsContain(const std::string& extensions, FeatureType feature);

private:
    std::string extensions_;
};

}  // namespace backend
}  // namespace engine
