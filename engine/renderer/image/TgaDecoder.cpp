/*
 * Decodes true-colour and grey TGA files, raw or run-length coded, into top-first rows. decodeTga
 * parses the fixed header, refuses unsupported kinds, checks the picture's size, finds the pixel
 * data and compares its length with the least the header implies, and only then allocates. Both
 * codings feed pixels in file order to a PixelWriter, which works out where each one belongs and
 * reorders its channels. The result is handed over once every pixel is written, so a failure
 * leaves *out untouched.
 */
#include "engine/renderer/image/TgaDecoder.h"

#include <cstring>

#include "engine/base/Log.h"

namespace engine {
namespace image {

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kGrey = 3;
constexpr uint8_t kRunLengthTrueColor = 10;
constexpr uint8_t kRunLengthGrey = 11;
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopToBottom = 0x20;
constexpr uint8_t kInterleaving = 0xC0;
constexpr uint8_t kAlphaBits = 0x0F;
// A packet stores its count minus one in 7 bits, so 127 + 1 is the most pixels one packet can
// give.
constexpr std::size_t kMaxRunLength = 128;

uint16_t littleEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

struct TgaHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapLength;
    uint8_t colorMapEntryBits;
    int width;
    int height;
    uint8_t pixelDepth;
    uint8_t descriptor;
};

// Needs kHeaderSize readable bytes. Fields are picked out by offset, so neither the struct's
// padding nor the machine's byte order matters. The first colour map index (bytes 3 and 4) and the
// image origin (bytes 8 to 11) are not used.
TgaHeader parseHeader(const uint8_t* p) {
    TgaHeader h;
    h.idLength = p[0];
    h.colorMapType = p[1];
    h.imageType = p[2];
    h.colorMapLength = littleEndian16(p + 5);
    h.colorMapEntryBits = p[7];
    h.width = littleEndian16(p + 12);
    h.height = littleEndian16(p + 14);
    h.pixelDepth = p[16];
    h.descriptor = p[17];
    return h;
}

// Writes file pixels into their top-first, left-to-right place, converting
// the file's BGR(A) order on the way.
class PixelWriter {
public:
    // The writer borrows out, which must hold width x height pixels of outBytes_ each and outlive
    // it.
    PixelWriter(const TgaHeader& header, uint8_t* out)
        : out_(out),
          width_(static_cast<std::size_t>(header.width)),
          height_(static_cast<std::size_t>(header.height)),
          fileBytes_(header.pixelDepth / 8),
          outBytes_(header.pixelDepth == 16 ? 2 : fileBytes_),
          hasAlpha_((header.descriptor & kAlphaBits) != 0),
          topToBottom_((header.descriptor & kTopToBottom) != 0),
          rightToLeft_((header.descriptor & kRightToLeft) != 0) {}

    std::size_t fileBytesPerPixel() const { return fileBytes_; }

    // The caller guarantees index < width x height and fileBytes_ readable bytes at pixel.
    void write(std::size_t index, const uint8_t* pixel) {
        // In a 4 x 3 bottom-up file, index 1 is row 0, column 1; the flip makes it row 2, so it
        // lands at pixel 2 x 4 + 1 = 9, or byte 27 with 3 bytes per pixel.
        std::size_t row = index / width_, column = index % width_;
        if (!topToBottom_) row = height_ - 1 - row;
        if (rightToLeft_) column = width_ - 1 - column;
        uint8_t* target = out_ + (row * width_ + column) * outBytes_;
        switch (fileBytes_) {
            case 1:
                target[0] = pixel[0];
                break;
            case 2: {
                // File: A RRRRR GGGGG BBBBB, little-endian. Texture: RRRRR GGGGG BBBBB A.
                uint16_t v = littleEndian16(pixel);
                // Without declared alpha bits the top bit means nothing, so the pixel is made
                // opaque. Full red, 0x7C00, then becomes 0xF801; with alpha declared it becomes
                // 0xF800, fully transparent.
                uint16_t alpha = hasAlpha_ ? (v >> 15) : 1;
                uint16_t packed = static_cast<uint16_t>((((v >> 10) & 0x1F) << 11) |
                                                        (((v >> 5) & 0x1F) << 6) | ((v & 0x1F) << 1) | alpha);
                // The value is stored in the machine's own byte order, and memcpy asks no
                // alignment of target.
                std::memcpy(target, &packed, sizeof packed);
                break;
            }
            case 3:
                target[0] = pixel[2];
                target[1] = pixel[1];
                target[2] = pixel[0];
                break;
            case 4:
                target[0] = pixel[2];
                target[1] = pixel[1];
                target[2] = pixel[0];
                // A 32-bit file that declares no alpha bits keeps junk there.
                target[3] = hasAlpha_ ? pixel[3] : 255;
                break;
        }
    }

private:
    uint8_t* out_;
    std::size_t width_;
    std::size_t height_;
    // Must stay declared before outBytes_, whose initialiser reads it: members are initialised in
    // declaration order.
    std::size_t fileBytes_;
    std::size_t outBytes_;
    bool hasAlpha_;
    bool topToBottom_;
    bool rightToLeft_;
};

// Expands packets until pixelCount pixels are written. Both bounds are tested by subtraction from
// what is left, which cannot wrap because written never exceeds pixelCount and at never exceeds
// length. Bytes after the last pixel, such as a file footer, are ignored.
bool readRunLength(const uint8_t* data, std::size_t length, std::size_t pixelCount, PixelWriter* writer,
                   const std::string& source) {
    const std::size_t bpp = writer->fileBytesPerPixel();
    std::size_t at = 0, written = 0;
    while (written < pixelCount) {
        if (at >= length) {
            log("%s: TGA run-length data ends after %zu of %zu pixels", source.c_str(), written, pixelCount);
            return false;
        }
        uint8_t packet = data[at++];
        // With 3 bytes per pixel, packet 0x83 repeats one pixel 4 times and needs 3 bytes; packet
        // 0x02 carries 3 separate pixels and needs 9.
        std::size_t count = (packet & 0x7Fu) + 1;
        if (count > pixelCount - written) {
            log("%s: TGA run-length packet runs past the last pixel", source.c_str());
            return false;
        }
        bool repeated = (packet & 0x80u) != 0;
        std::size_t needed = repeated ? bpp : bpp * count;
        if (needed > length - at) {
            log("%s: TGA run-length data ends inside a packet", source.c_str());
            return false;
        }
        // Indices run on across row ends, so a packet may span two rows.
        for (std::size_t i = 0; i < count; ++i)
            writer->write(written + i, data + at + (repeated ? 0 : i * bpp));
        at += needed;
        written += count;
    }
    return true;
}

}  // namespace

bool decodeTga(const uint8_t* data, std::size_t length, const std::string& source, DecodedImage* out) {
    if (data == nullptr || length < kHeaderSize) {
        log("%s: unknown image format (too short for any supported format)", source.c_str());
        return false;
    }
    TgaHeader header = parseHeader(data);
    const bool grey = header.imageType == kGrey || header.imageType == kRunLengthGrey;
    const bool trueColor = header.imageType == kTrueColor || header.imageType == kRunLengthTrueColor;
    const bool runLength = header.imageType == kRunLengthTrueColor || header.imageType == kRunLengthGrey;
    const bool depthFits =
        grey ? header.pixelDepth == 8
             : (header.pixelDepth == 16 || header.pixelDepth == 24 || header.pixelDepth == 32);
    // Colour-mapped types, raw and run-length, get their own message before the general refusal,
    // which would otherwise call them unknown.
    if (header.imageType == 1 || header.imageType == 9) {
        log("%s: colour-mapped TGA images are not supported", source.c_str());
        return false;
    }
    // As TGA has no signature, these tests are also what turns away files of an unrecognised
    // format.
    if (!(grey || trueColor) || !depthFits || header.colorMapType > 1 ||
        (header.descriptor & kInterleaving) != 0) {
        log("%s: unknown image format (no known signature, and not a TGA image of a supported kind)",
            source.c_str());
        return false;
    }

    // The depth was checked above, so the last branch can only mean 32 bits.
    backend::PixelFormat format = grey                      ? backend::PixelFormat::I8
                                  : header.pixelDepth == 16 ? backend::PixelFormat::RGB5A1
                                  : header.pixelDepth == 24 ? backend::PixelFormat::RGB888
                                                            : backend::PixelFormat::RGBA8888;
    const int fileBytes = header.pixelDepth / 8;
    const int outBytes = header.pixelDepth == 16 ? 2 : fileBytes;
    std::size_t bytes = 0;
    // A zero side is refused here, which PixelWriter relies on when it divides by the width.
    if (!checkedImageSize(header.width, header.height, outBytes, source, &bytes)) return false;

    // Image id, then a colour map that true-colour files may carry and ignore.
    std::size_t offset = kHeaderSize + header.idLength;
    // Entry sizes round up to whole bytes: 15 bits take 2. A map of 256 entries at 24 bits adds
    // 768, so with no image id the pixels start at byte 786.
    if (header.colorMapType == 1)
        offset += static_cast<std::size_t>(header.colorMapLength) * ((header.colorMapEntryBits + 7u) / 8u);
    // Has to come before the subtraction below, which is unsigned and would wrap to a huge length.
    if (offset > length) {
        log("%s: TGA file ends before its pixel data", source.c_str());
        return false;
    }
    const uint8_t* pixels = data + offset;
    const std::size_t available = length - offset;
    const std::size_t pixelCount = static_cast<std::size_t>(header.width) * header.height;

    // Refuse files that cannot hold what their header states before allocating for it.
    std::size_t minimum = runLength ? (pixelCount + kMaxRunLength - 1) / kMaxRunLength * (1 + fileBytes)
                                    : pixelCount * fileBytes;
    // For 100 x 100 pixels at 24 bits, raw data needs 30000 bytes. Run-length data needs at least
    // 79 packets of 1 + 3 bytes, 316 in all; a file that passes can still run out later, which
    // readRunLength reports.
    if (available < minimum) {
        log("%s: TGA header states %d x %d pixels but only %zu bytes of pixel data follow", source.c_str(),
            header.width, header.height, available);
        return false;
    }

    Data decoded;
    if (!allocatePixels(&decoded, bytes, source)) return false;
    PixelWriter writer(header, decoded.getBytes());
    if (runLength) {
        if (!readRunLength(pixels, available, pixelCount, &writer, source)) return false;
    } else {
        // The minimum checked above covers every read of this loop.
        for (std::size_t i = 0; i < pixelCount; ++i) writer.write(i, pixels + i * fileBytes);
    }

    out->width = header.width;
    out->height = header.height;
    out->format = format;
    // Colours are stored as the file has them, not multiplied by alpha, even for RGBA8888.
    out->premultiplied = false;
    out->pixels = std::move(decoded);
    return true;
}

}  // namespace image
}  // namespace engine
