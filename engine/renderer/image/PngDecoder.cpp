#include "engine/renderer/image/PngDecoder.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "engine/base/Log.h"

namespace engine {
namespace image {

namespace {

constexpr std::size_t kSignatureSize = 8;
// libpng's own bound on a side, far above what a picture may have: a header
// beyond it is corrupt or hostile, and libpng says so itself. Below it the
// size check names the dimensions and the reason.
constexpr png_uint_32 kHeaderSideLimit = 1u << 16;

// Everything the libpng callbacks and the longjmp-protected reader touch.
// Lives in decodePng's frame, above the setjmp, so that nothing with a
// destructor is skipped by a jump.
struct PngReadState {
    const uint8_t* data = nullptr;
    std::size_t length = 0;
    std::size_t offset = 0;
    const std::string* source = nullptr;
    Data pixels;
    png_bytep* rows = nullptr;  // malloc'd
    int width = 0;
    int height = 0;
    backend::PixelFormat format = backend::PixelFormat::None;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (count > state->length - state->offset) png_error(png, "pngReaderCallback failed");
    std::memcpy(out, state->data + state->offset, count);
    state->offset += count;
}

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    log("%s: PNG decoding failed: %s", state->source->c_str(), message);
    png_longjmp(png, 1);
}

// Warnings (colour profiles, ancillary chunk CRCs) do not stop decoding.
void onPngWarning(png_structp, png_const_charp) {}

backend::PixelFormat formatOfColorType(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
            return backend::PixelFormat::I8;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return backend::PixelFormat::AI88;
        case PNG_COLOR_TYPE_RGB:
            return backend::PixelFormat::RGB888;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return backend::PixelFormat::RGBA8888;
        default:
            return backend::PixelFormat::None;
    }
}

// Every libpng call happens in here; a libpng error long-jumps back to the
// setjmp and the function returns false. Only plain values live in this
// frame; what it allocates is kept in *state for the caller to free.
bool readPng(png_structp png, png_infop info, PngReadState* state) {
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_user_limits(png, kHeaderSideLimit, kHeaderSideLimit);
    png_set_read_fn(png, state, readFromMemory);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);

    // What the file stores per row, before any expansion.
    std::size_t storedRowBytes =
        (static_cast<std::size_t>(width) * png_get_channels(png, info) * bitDepth + 7) / 8;

    // Refused from the header alone, before libpng sets up its row buffers:
    // the channels are those the expansions below will give.
    const bool transparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int expandedChannels = colorType == PNG_COLOR_TYPE_PALETTE ? 3 : png_get_channels(png, info);
    if (transparencyChunk && (colorType & PNG_COLOR_MASK_ALPHA) == 0) ++expandedChannels;
    std::size_t bytes = 0;
    if (!checkedImageSize(width, height, expandedChannels, *state->source, &bytes)) return false;

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (transparencyChunk) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (bitDepth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    colorType = png_get_color_type(png, info);
    backend::PixelFormat format = formatOfColorType(colorType);
    int channels = png_get_channels(png, info);
    if (format == backend::PixelFormat::None || png_get_bit_depth(png, info) != 8) {
        log("%s: PNG colour type %d is not expanded to 8-bit channels", state->source->c_str(), colorType);
        return false;
    }

    if (!checkedImageSize(width, height, channels, *state->source, &bytes)) return false;
    // The filtered rows (one filter byte each) must come out of the deflate
    // streams in what is left of the file; more than that cannot be there.
    if ((storedRowBytes + 1) * height > maxInflatedSize(state->length - state->offset)) {
        log("%s: PNG of %u x %u pixels cannot fit in a %zu-byte file", state->source->c_str(), width, height,
            state->length);
        return false;
    }
    std::size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<std::size_t>(width) * channels) {
        log("%s: PNG rows hold %zu bytes, expected %zu", state->source->c_str(), rowBytes,
            static_cast<std::size_t>(width) * channels);
        return false;
    }
    if (!allocatePixels(&state->pixels, bytes, *state->source)) return false;
    state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (state->rows == nullptr) {
        log("%s: out of memory for PNG row pointers", state->source->c_str());
        return false;
    }
    for (png_uint_32 row = 0; row < height; ++row)
        state->rows[row] = state->pixels.getBytes() + row * rowBytes;

    png_read_image(png, state->rows);
    // Reading up to IEND makes a file cut short after its pixel data fail too.
    png_read_end(png, nullptr);

    state->width = static_cast<int>(width);
    state->height = static_cast<int>(height);
    state->format = format;
    return true;
}

// (value x (alpha + 1)) >> 8 for red, green and blue; alpha stays.
void premultiply(uint8_t* pixels, std::size_t bytes) {
    for (std::size_t i = 0; i + 3 < bytes; i += 4) {
        unsigned alphaPlusOne = pixels[i + 3] + 1u;
        pixels[i] = static_cast<uint8_t>((pixels[i] * alphaPlusOne) >> 8);
        pixels[i + 1] = static_cast<uint8_t>((pixels[i + 1] * alphaPlusOne) >> 8);
        pixels[i + 2] = static_cast<uint8_t>((pixels[i + 2] * alphaPlusOne) >> 8);
    }
}

}  // namespace

bool decodePng(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out) {
    if (data == nullptr || length < kSignatureSize || png_sig_cmp(data, 0, kSignatureSize) != 0) {
        log("%s: not a PNG file", source.c_str());
        return false;
    }
    PngReadState state;
    state.data = data;
    state.length = length;
    state.source = &source;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (png == nullptr) {
        log("%s: cannot create a PNG reader", source.c_str());
        return false;
    }
    png_infop info = png_create_info_struct(png);
    bool ok = info != nullptr && readPng(png, info, &state);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::free(state.rows);
    if (!ok) return false;

    out->width = state.width;
    out->height = state.height;
    out->format = state.format;
    out->premultiplied = false;
    if (state.format == backend::PixelFormat::RGBA8888) {
        premultiply(state.pixels.getBytes(), state.pixels.getSize());
        out->premultiplied = true;
    }
    out->pixels = std::move(state.pixels);
    return true;
}

}  // namespace image
}  // namespace engine
