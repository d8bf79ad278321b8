#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/renderer/image/DecodedImage.h"

namespace engine {
namespace image {

// Decodes a WebP file held in memory: with alpha as premultiplied RGBA8888,
// without as RGB888. Fails with a log line naming source.
bool decodeWebp(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out);

}  // namespace image
}  // namespace engine
