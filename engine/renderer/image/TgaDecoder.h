#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/renderer/image/DecodedImage.h"

namespace engine {
namespace image {

// Decodes an uncompressed or run-length TGA file held in memory: 8-bit grey
// as I8, 16-bit as RGB5A1, 24-bit as RGB888, 32-bit as RGBA8888 (none
// premultiplied), rows turned top-first whatever the file's origin.
// Colour-mapped files are refused. TGA has no signature, so this is also the
// last resort for unrecognised data: the header is validated strictly and
// every read is bounded by the buffer. Fails with a log line naming source.
bool decodeTga(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out);

}  // namespace image
}  // namespace engine
