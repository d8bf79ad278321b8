/*
 * Gives a texture without storage an identity in the device log, from its creation through its
 * uploads to its release. The id is drawn once at construction and stamped on each entry, so a
 * reader of the log can match them up.
 */
#include "engine/renderer/backend/TextureBackendNull.h"

namespace engine {
namespace backend {

// The log must not be null and must outlive the texture, because the destructor still writes to
// it.
TextureBackendNull::TextureBackendNull(NullDeviceLog* log, const TextureDescriptor& descriptor)
    : log_(log), id_(log->nextId()), sampler_(descriptor.samplerDescriptor) {
    NullDeviceLog::Command command;
    command.kind = NullDeviceLog::Kind::TextureCreate;
    command.textureId = id_;
    command.format = descriptor.textureFormat;
    command.width = descriptor.width;
    command.height = descriptor.height;
    // The entry describes the texture as first created; a later descriptor change does not alter
    // it.
    log_->record(command);
}

TextureBackendNull::~TextureBackendNull() {
    NullDeviceLog::Command command;
    command.kind = NullDeviceLog::Kind::TextureFree;
    command.textureId = id_;
    log_->record(command);
}

void TextureBackendNull::setSampler(const SamplerDescriptor& sampler) {
    // DontCare leaves a setting as it was, as on the GPU.
    if (sampler.magFilter != SamplerFilter::DontCare) sampler_.magFilter = sampler.magFilter;
    if (sampler.minFilter != SamplerFilter::DontCare) sampler_.minFilter = sampler.minFilter;
    if (sampler.sAddressMode != SamplerAddressMode::DontCare) sampler_.sAddressMode = sampler.sAddressMode;
    if (sampler.tAddressMode != SamplerAddressMode::DontCare) sampler_.tAddressMode = sampler.tAddressMode;
}

// Only the shape of the upload is kept, never its bytes. Offsets and sizes are stored as given,
// without a check against the texture's size.
void TextureBackendNull::recordUpload(PixelFormat format, std::size_t xoffset, std::size_t yoffset,
                                      std::size_t width, std::size_t height, std::size_t level, bool subImage,
                                      bool compressed) {
    NullDeviceLog::Command command;
    command.kind = NullDeviceLog::Kind::TextureUpload;
    command.textureId = id_;
    command.format = format;
    command.xoffset = xoffset;
    command.yoffset = yoffset;
    command.width = width;
    command.height = height;
    command.level = level;
    command.subImage = subImage;
    command.compressed = compressed;
    log_->record(command);
}

}  // namespace backend
}  // namespace engine
