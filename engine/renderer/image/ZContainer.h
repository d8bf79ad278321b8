#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/Data.h"

namespace engine {
namespace image {

// The Z-container: a 16-byte header ("CCZ!", compression type and version as
// big-endian 16-bit values, 4 reserved bytes, the uncompressed length as a
// big-endian 32-bit value) followed by one zlib stream.
bool isZContainer(const uint8_t* data, std::size_t length);
// The protected variant ("CCZp"), whose payload is encrypted with a key the
// launcher never supplies.
bool isProtectedZContainer(const uint8_t* data, std::size_t length);

// Inflates a Z-container into *out. Fails with a log line naming source when
// the header is unsupported, the stated length is absurd, or the stream does
// not inflate to exactly the stated length.
bool inflateZContainer(const uint8_t* data, std::size_t length, const std::string& source, Data* out);

}  // namespace image
}  // namespace engine
