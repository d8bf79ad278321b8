/*
 * Reads the limits and the extension list from the current GL context and answers feature
 * questions from them. init() has to succeed first, because supportsFeature() searches the list it
 * stored and makes no GL call of its own. The vendor, renderer and version texts are instead asked
 * of GL at each call, so those getters need a current context.
 */
#include "engine/renderer/backend/DeviceInfoGL.h"

#include <GL/glew.h>

namespace engine {
namespace backend {

namespace {

// Gives an empty string where GL answers null, so the result can be assigned to a std::string,
// which must not be built from null.
const char* glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

const char* featureName(FeatureType feature) {
    switch (feature) {
        case FeatureType::S3TC:
            return "GL_EXT_texture_compression_s3tc";
        case FeatureType::AMD_COMPRESSED_ATC:
            return "GL_AMD_compressed_ATC_texture";
        case FeatureType::PVRTC:
            return "GL_IMG_texture_compression_pvrtc";
        case FeatureType::IMG_FORMAT_BGRA8888:
            return "GL_IMG_texture_format_BGRA8888";
        case FeatureType::DISCARD_FRAMEBUFFER:
            return "GL_EXT_discard_framebuffer";
        case FeatureType::PACKED_DEPTH_STENCIL:
            return "GL_OES_packed_depth_stencil";
        case FeatureType::VAO:
            return "vertex_array_object";
        case FeatureType::MAPBUFFER:
            return "GL_OES_mapbuffer";
        case FeatureType::DEPTH24:
            return "GL_OES_depth24";
        // ETC1 ends up here, and so does a value outside the enum; null means that no extension
        // name can prove the feature.
        default:
            return nullptr;
    }
}

}  // namespace

bool DeviceInfoGL::init() {
    // Without a current context every GL query answers nothing: report that
    // rather than limits of 0 that look real.
    if (glGetString(GL_VERSION) == nullptr) return false;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // This limit counts the units of all shader stages together, not those of the fragment stage
    // alone.
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxTextureUnits_);
    // If GL returns no list, this stays empty and supportsFeature() is false for every feature.
    extensions_ = glText(GL_EXTENSIONS);
    return true;
}

const char* DeviceInfoGL::getVendor() const {
    return glText(GL_VENDOR);
}

const char* DeviceInfoGL::getRenderer() const {
    return glText(GL_RENDERER);
}

const char* DeviceInfoGL::getVersion() const {
    return glText(GL_VERSION);
}

bool DeviceInfoGL::supportsFeature(FeatureType feature) const {
    return extensionsContain(extensions_, feature);
}

bool DeviceInfoGL::extensionsContain(const std::string& extensions, FeatureType feature) {
    const char* name = featureName(feature);
    // The null test must come first, since find() needs a valid string. For VAO, a list holding
    // GL_ARB_vertex_array_object matches, because the name searched for is only its tail.
    return name != nullptr && extensions.find(name) != std::string::npos;
}

}  // namespace backend
}  // namespace engine
