/*
 * Decodes a whole WebP file from memory into a tightly packed pixel buffer. The header is read
 * first, because alpha and dimensions decide the pixel format and the allocation; libwebp then
 * decodes into that buffer, which moves to the caller on success. *out is written only after
 * everything has succeeded, so a failure leaves it as it was.
 */
#include "engine/renderer/image/WebpDecoder.h"

#include <webp/decode.h>

#include "engine/base/Log.h"

namespace engine {
namespace image {

bool decodeWebp(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out) {
    WebPDecoderConfig config;
    if (data == nullptr || length == 0 || !WebPInitDecoderConfig(&config)) {
        log("%s: cannot start a WebP decoder", source.c_str());
        return false;
    }
    VP8StatusCode status = WebPGetFeatures(data, length, &config.input);
    if (status != VP8_STATUS_OK) {
        log("%s: WebP header is unreadable (status %d)", source.c_str(), static_cast<int>(status));
        return false;
    }
    const bool alpha = config.input.has_alpha != 0;
    const int bytesPerPixel = alpha ? 4 : 3;
    std::size_t bytes = 0;
    if (!checkedImageSize(config.input.width, config.input.height, bytesPerPixel, source, &bytes))
        return false;
    Data pixels;
    if (!allocatePixels(&pixels, bytes, source)) return false;

    // libwebp writes straight into our buffer; it checks stride x height
    // against the size we give it.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    // External memory means libwebp does not own the buffer, so WebPFreeDecBuffer below leaves the
    // pixels alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.getBytes();
    // Rows follow each other without padding: 100 pixels with alpha give a stride of 400 bytes.
    config.output.u.RGBA.stride = config.input.width * bytesPerPixel;
    config.output.u.RGBA.size = bytes;
    status = WebPDecode(data, length, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        log("%s: WebP decoding failed (status %d)", source.c_str(), static_cast<int>(status));
        return false;
    }

    out->width = config.input.width;
    out->height = config.input.height;
    out->format = alpha ? backend::PixelFormat::RGBA8888 : backend::PixelFormat::RGB888;
    out->premultiplied = alpha;
    out->pixels = std::move(pixels);
    return true;
}

}  // namespace image
}  // namespace engine
