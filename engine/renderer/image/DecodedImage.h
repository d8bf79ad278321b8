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

// What a picture may cost. Everything showing one takes at once is counted:
// its decoded pixels, their conversion into the texture's format, and the
// texture's own two copies (the backend's zero-filled first upload and the
// driver's storage), each texel charged at 4 bytes, the widest format a
// texture is made in (and the default). A picture above kMaxImageBytes of
// that cost, or with a side above pictureSideLimit(), is refused from the
// dimensions in its header, before any pixel is decoded or allocated: the
// launcher's window is far smaller than either bound, so such a picture is a
// mistake or an attack, and the screen goes on without it.
constexpr int kMaxImageSide = 8192;
constexpr std::size_t kMaxImageBytes = std::size_t{512} << 20;
constexpr int kTextureBytesPerPixel = 4;

// The GPU's maximum texture size, once known (0: unknown). Recorded by the
// configuration when it reads the GPU's limits; read by decoders on any thread.
void setTextureSideLimit(int side);
// The longest side a picture may have: kMaxImageSide, or the GPU's maximum
// texture size when that is smaller.
int pictureSideLimit();

// Deflate (zlib, gzip, PNG) never expands more than about 1032 to 1: a
// stream of n bytes inflates to at most n x kMaxDeflateRatio + kDeflateSlack.
// Headers that state more than that lie, and are refused before allocating.
constexpr std::size_t kMaxDeflateRatio = 1032;
constexpr std::size_t kDeflateSlack = 1024;
inline std::size_t maxInflatedSize(std::size_t compressed) {
    return compressed * kMaxDeflateRatio + kDeflateSlack;
}

// Size in bytes of a width x height image with bytesPerPixel bytes each, in
// *bytes. False (and a log line naming source, the dimensions and the reason)
// when a side is not positive, a side exceeds pictureSideLimit() or the
// picture's whole cost exceeds kMaxImageBytes.
bool checkedImageSize(long width, long height, int bytesPerPixel, const std::string& source,
                      std::size_t* bytes);

// Zero-filled pixel buffer of the given size; false with a log line when the
// memory is not there.
bool allocatePixels(Data* pixels, std::size_t bytes, const std::string& source);

}  // namespace image
}  // namespace engine
