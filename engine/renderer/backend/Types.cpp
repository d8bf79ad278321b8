/*
 * Defines the shared blend factor pairs and the size lookup for pixel formats.
 */
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace backend {

// The initialisers are constants in src, dst order, so the pairs are ready before any dynamic
// initialisation in other files.
const BlendFunc BlendFunc::DISABLE = {BlendFactor::One, BlendFactor::Zero};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
// At source alpha 0.25 this takes a quarter of the source and three quarters of the destination;
// the premultiplied pair leaves the source unscaled because its colour already carries the alpha.
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
const BlendFunc BlendFunc::ADDITIVE = {BlendFactor::SrcAlpha, BlendFactor::One};

// Block-compressed formats count as an average: a DXT1 block holds 4 x 4 pixels in 8 bytes, so 64
// / 16 = 4 bits each.
int bitsPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::BGRA8888:
        case PixelFormat::RGBA8888:
        case PixelFormat::D24S8:
            return 32;
        case PixelFormat::RGB888:
            return 24;
        case PixelFormat::RGB565:
        case PixelFormat::AI88:
        case PixelFormat::RGBA4444:
        case PixelFormat::RGB5A1:
        case PixelFormat::MTL_ABGR4:
        case PixelFormat::MTL_B5G6R5:
        case PixelFormat::MTL_BGR5A1:
            return 16;
        case PixelFormat::A8:
        case PixelFormat::I8:
        case PixelFormat::S3TC_DXT3:
        case PixelFormat::S3TC_DXT5:
        case PixelFormat::ATC_EXPLICIT_ALPHA:
        case PixelFormat::ATC_INTERPOLATED_ALPHA:
            return 8;
        case PixelFormat::PVRTC4:
        case PixelFormat::PVRTC4A:
        case PixelFormat::ETC:
        case PixelFormat::S3TC_DXT1:
        case PixelFormat::ATC_RGB:
            return 4;
        case PixelFormat::PVRTC2:
        case PixelFormat::PVRTC2A:
            return 2;
        default:
            return 0;
    }
}

}  // namespace backend
}  // namespace engine
