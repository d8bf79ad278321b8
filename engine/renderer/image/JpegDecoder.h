#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/renderer/image/DecodedImage.h"

namespace engine {
namespace image {

// Decodes a JPEG file held in memory: grey images as I8, everything else as
// RGB888; never premultiplied. A file cut short fails (libjpeg would pad it
// with grey and call it a success). Fails with a log line naming source.
bool decodeJpeg(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out);

}  // namespace image
}  // namespace engine
