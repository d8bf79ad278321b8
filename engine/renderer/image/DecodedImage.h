#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Data.h"
#include "engine/renderer/backend/Types.h"

namespace engine {
namespace image {

// What a decoder hands back to Image: tightly packed rows, top row first.
struct DecodedImage {
    Data pixels;
    int width = 0;
    int height = 0;
    backend::PixelFormat format = backend::PixelFormat::None;
    bool premultiplied = false;
};

// Upper bounds on what any decoder will allocate. A side above kMaxImageSide or
// a pixel buffer above kMaxImageBytes is refused before allocation: such
// headers come from corrupt or hostile files, not from launcher artwork.
// The side limit sits above every GL maximum texture size so that the
// texture layer, not the decoder, is the one refusing oversized pictures.
constexpr int kMaxImageSide = 32768;
constexpr std::size_t kMaxImageBytes = std::size_t{512} << 20;

// Deflate (zlib, gzip, PNG) never expands more than about 1032 to 1: a
// stream of n bytes inflates to at most n x kMaxDeflateRatio + kDeflateSlack.
// Headers that state more than that lie, and are refused before allocating.
constexpr std::size_t kMaxDeflateRatio = 1032;
constexpr std::size_t kDeflateSlack = 1024;
inline std::size_t maxInflatedSize(std::size_t compressed) {
    return compressed * kMaxDeflateRatio + kDeflateSlack;
}

// Size in bytes of a width x height image with bytesPerPixel bytes each, in
// *bytes. False (and a log line naming source) when a side is not positive,
// a side exceeds kMaxImageSide or the total exceeds kMaxImageBytes.
bool checkedImageSize(long width, long height, int bytesPerPixel, const std::string& source,
                      std::size_t* bytes);

// Zero-filled pixel buffer of the given size; false with a log line when the
// memory is not there.
bool allocatePixels(Data* pixels, std::size_t bytes, const std::string& source);

}  // namespace image
}  // namespace engine
