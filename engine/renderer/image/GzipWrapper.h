#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Data.h"

namespace engine {
namespace image {

// A gzip member (1F 8B) around an image file.
bool isGzip(const uint8_t* data, std::size_t length);

// Inflates the first gzip member into *out. Fails with a log line naming
// source when the stream is corrupt or cut short, when its trailer does not
// match, or when it would grow beyond the image size limit.
bool inflateGzip(const uint8_t* data, std::size_t length, const std::string& source, Data* out);

}  // namespace image
}  // namespace engine
