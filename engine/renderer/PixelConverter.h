#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/Data.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

// Conversions between the uncompressed pixel formats, as pure functions over
// tightly packed pixels (16-bit formats in native byte order, as GL reads
// them). Supported pairs:
//   RGBA8888, RGB888, I8, AI88 -> RGBA8888, RGB888, RGB565, A8, I8, AI88, RGBA4444, RGB5A1
//   RGB565, RGB5A1, BGRA8888   -> RGBA8888
// Luminance is (R x 299 + G x 587 + B x 114 + 500) / 1000. A8 takes alpha
// from formats that have it and luminance from the others; formats without
// alpha convert as fully opaque.
namespace pixel {

// Bytes of one pixel of an uncompressed format; 0 for compressed and unknown ones.
int bytesPerPixel(backend::PixelFormat format);

// Whether convert() changes data from one format into the other.
bool canConvert(backend::PixelFormat from, backend::PixelFormat to);

// Converts length bytes of from-format pixels (a trailing partial pixel is
// ignored) and returns the format of the result. When the pair converts, the
// new pixels are in *out; otherwise (same format, target Automatic, or a pair
// outside the table) *out is left alone and from is returned.
backend::PixelFormat convert(const uint8_t* data, std::size_t length, backend::PixelFormat from,
                             backend::PixelFormat to, Data* out);

// Integer luminance of one colour.
inline uint8_t luminance(unsigned red, unsigned green, unsigned blue) {
    return static_cast<uint8_t>((red * 299 + green * 587 + blue * 114 + 500) / 1000);
}

}  // namespace pixel
}  // namespace engine
