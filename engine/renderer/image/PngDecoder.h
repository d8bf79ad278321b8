#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/renderer/image/DecodedImage.h"

namespace engine {
namespace image {

// Decodes a PNG file held in memory. Palette, low-depth grey and transparency
// chunks are expanded, 16-bit channels stripped to 8; the result is I8, AI88,
// RGB888 or RGBA8888, and RGBA pixels come out premultiplied by alpha.
// Fails with a log line naming source (libpng's own message included).
bool decodePng(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out);

}  // namespace image
}  // namespace engine
