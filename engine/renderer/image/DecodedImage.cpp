/*
 * Decides whether a picture's size is acceptable before pixel memory is taken, and then takes that
 * memory. checkedImageSize yields a byte count that can be passed to allocatePixels; both log the
 * source and return false on failure. The GPU side limit is shared, atomic state, so it can be set
 * and read on different threads.
 */
#include "engine/renderer/image/DecodedImage.h"

#include <algorithm>
#include <atomic>

#include "engine/base/Log.h"

namespace engine {
namespace image {

namespace {

// 0 means no GPU limit is known, which leaves kMaxImageSide alone in force.
std::atomic<int> gTextureSideLimit{0};

constexpr std::size_t kMiB = std::size_t{1} << 20;

}  // namespace

void setTextureSideLimit(int side) {
    gTextureSideLimit = std::max(side, 0);
}

int pictureSideLimit() {
    // The atomic is read once, so the test and the minimum below use the same value even if it
    // changes meanwhile.
    const int gpu = gTextureSideLimit;
    return gpu > 0 ? std::min(gpu, kMaxImageSide) : kMaxImageSide;
}

bool checkedImageSize(long width, long height, int bytesPerPixel, const std::string& source,
                      std::size_t* bytes) {
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0) {
        log("%s: image has no pixels (%ld x %ld)", source.c_str(), width, height);
        return false;
    }
    const int sideLimit = pictureSideLimit();
    if (width > sideLimit || height > sideLimit) {
        log("%s: picture of %ld x %ld pixels is too large to show: a side may be at most %d pixels%s",
            source.c_str(), width, height, sideLimit,
            sideLimit < kMaxImageSide ? " (the GPU's maximum texture size)" : "");
        return false;
    }
    // Both sides are at most kMaxImageSide and bytesPerPixel is small, so every product fits in 64 bits.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t decoded = pixels * static_cast<std::size_t>(bytesPerPixel);
    const std::size_t texture = pixels * kTextureBytesPerPixel;
    // No converted copy is counted when the decoded pixels already have the texture's bytes per
    // pixel.
    const std::size_t converted = bytesPerPixel == kTextureBytesPerPixel ? 0 : texture;
    // The sum covers all the buffers together, so a picture within the side limit can still be
    // refused here.
    const std::size_t cost = decoded + converted + 2 * texture;
    if (cost > kMaxImageBytes) {
        // The needed size is rounded up: 5 MiB plus one byte is reported as 6 MiB.
        log("%s: picture of %ld x %ld pixels is too large to show: decoding, converting and uploading it "
            "takes %zu MiB, more than the %zu MiB allowed",
            source.c_str(), width, height, (cost + kMiB - 1) / kMiB, kMaxImageBytes / kMiB);
        return false;
    }
    *bytes = decoded;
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
