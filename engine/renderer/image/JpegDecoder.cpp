#include "engine/renderer/image/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "engine/base/Log.h"

namespace engine {
namespace image {

namespace {

// libjpeg's error manager extended with the way back and the name to log.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    const std::string* source;
};

[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    log("%s: JPEG decoding failed: %s", errors->source->c_str(), message);
    std::longjmp(errors->jump, 1);
}

// Level -1 is a warning. Running out of data is one for libjpeg, which then
// invents the rest of the picture; here it is an error. Other warnings and
// trace messages are dropped.
void onJpegMessage(j_common_ptr cinfo, int level) {
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) onJpegError(cinfo);
}

struct JpegReadState {
    Data pixels;
    int width = 0;
    int height = 0;
    backend::PixelFormat format = backend::PixelFormat::None;
};

// Every libjpeg call, creation included; an error long-jumps back here and
// the function returns false. Allocations are kept in *state.
bool readJpeg(jpeg_decompress_struct* cinfo, JpegErrorManager* errors, const uint8_t* data,
              std::size_t length, JpegReadState* state) {
    if (setjmp(errors->jump)) return false;

    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(cinfo, TRUE);

    bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    cinfo->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Refuse absurd sizes before libjpeg allocates its own buffers for them.
    std::size_t bytes = 0;
    if (!checkedImageSize(cinfo->image_width, cinfo->image_height, grey ? 1 : 3, *errors->source, &bytes))
        return false;

    jpeg_start_decompress(cinfo);
    std::size_t rowBytes = static_cast<std::size_t>(cinfo->output_width) * cinfo->output_components;
    if (!checkedImageSize(cinfo->output_width, cinfo->output_height, cinfo->output_components,
                          *errors->source, &bytes) ||
        !allocatePixels(&state->pixels, bytes, *errors->source))
        return false;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = state->pixels.getBytes() + cinfo->output_scanline * rowBytes;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            log("%s: JPEG ended at row %u of %u", errors->source->c_str(), cinfo->output_scanline,
                cinfo->output_height);
            return false;
        }
    }
    jpeg_finish_decompress(cinfo);

    state->width = static_cast<int>(cinfo->output_width);
    state->height = static_cast<int>(cinfo->output_height);
    state->format = grey ? backend::PixelFormat::I8 : backend::PixelFormat::RGB888;
    return true;
}

}  // namespace

bool decodeJpeg(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out) {
    if (data == nullptr || length == 0) {
        log("%s: empty JPEG data", source.c_str());
        return false;
    }
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
    errors.source = &source;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = onJpegMessage;
    JpegReadState state;

    bool ok = readJpeg(&cinfo, &errors, data, length, &state);
    // Safe after a failed creation too: it only frees what was allocated.
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return false;

    out->width = state.width;
    out->height = state.height;
    out->format = state.format;
    out->premultiplied = false;
    out->pixels = std::move(state.pixels);
    return true;
}

}  // namespace image
}  // namespace engine
