#include "engine/renderer/image/DecodedImage.h"

#include "engine/base/Log.h"

namespace engine {
namespace image {

bool checkedImageSize(long width, long height, int bytesPerPixel, const std::string& source,
                      std::size_t* bytes) {
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0) {
        log("%s: image has no pixels (%ld x %ld)", source.c_str(), width, height);
        return false;
    }
    if (width > kMaxImageSide || height > kMaxImageSide) {
        log("%s: image of %ld x %ld pixels is too large (a side may be at most %d)", source.c_str(), width,
            height, kMaxImageSide);
        return false;
    }
    // Both sides are at most 2^15 and bytesPerPixel is small, so the product fits in 64 bits.
    std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                        static_cast<std::size_t>(bytesPerPixel);
    if (total > kMaxImageBytes) {
        log("%s: image of %ld x %ld pixels needs %zu bytes, more than the %zu allowed", source.c_str(), width,
            height, total, kMaxImageBytes);
        return false;
    }
    *bytes = total;
    return true;
}

bool allocatePixels(Data* pixels, std::size_t bytes, const std::string& source) {
    if (!pixels->resize(bytes)) {
        log("%s: out of memory for %zu bytes of pixels", source.c_str(), bytes);
        return false;
    }
    return true;
}

}  // namespace image
}  // namespace engine
