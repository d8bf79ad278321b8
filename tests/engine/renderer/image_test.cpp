// Decoding real picture files made by ImageMagick, cjpeg, cwebp and gzip during
// the run, plus damaged copies of them. Built with ASan: any read or write
// outside a buffer fails the run.
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/RefPtr.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/PixelConverter.h"
#include "engine/renderer/image/DecodedImage.h"
#include "tests/engine/renderer/ImageTestFiles.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

using backend::PixelFormat;
using imagetest::ImageFactory;
using imagetest::LogCapture;

// Turns a failed decode into a null pointer, so a test can assert directly on the result. There is
// no path on this route; log messages then begin with "image data: " instead of a file name.
RefPtr<Image> decodeBytes(const std::string& bytes) {
    auto image = RefPtr<Image>::adopt(new Image());
    if (!image->initFromImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
        return nullptr;
    return image;
}

// Has the same null-on-failure rule as decodeBytes(), but the image learns its path, which log
// messages then carry. Despite the name of the call, its return value already says whether the
// decode worked, and the pixels can be read at once.
RefPtr<Image> decodeFile(const std::string& path) {
    auto image = RefPtr<Image>::adopt(new Image());
    if (!image->initFromImageFileAsync(path)) return nullptr;
    return image;
}

// Bytes of pixel index (row-major, top row first) as ints.
std::vector<int> pixelAt(const Image& image, int index) {
    // The pixel's bytes start at index times this size: pixel 3 of an RGB888 image is bytes 9 to
    // 11. The index is not checked against the image, so callers must keep it below width times
    // height.
    int size = pixel::bytesPerPixel(image.getPixelFormat());
    std::vector<int> out;
    for (int i = 0; i < size; ++i) out.push_back(image.getData()[index * size + i]);
    return out;
}

// For pictures where lossy coding or rounding shifts values a little. The sizes are compared first
// because the loop indexes both vectors; a mismatch there ends this helper but not the calling
// test.
void expectNear(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
}

// A decoded image is self-consistent: its buffer holds exactly its pixels.
void expectConsistent(const Image& image) {
    ASSERT_GT(image.getWidth(), 0);
    ASSERT_GT(image.getHeight(), 0);
    // The width is widened to size_t before the multiplication, so the product cannot overflow an
    // int.
    EXPECT_EQ(image.getDataLen(), static_cast<std::size_t>(image.getWidth()) * image.getHeight() *
                                      pixel::bytesPerPixel(image.getPixelFormat()));
}

class ImageDecoding : public ::testing::Test {
protected:
    // Must stay above make_, which is built from this folder's path. Members are constructed in
    // order of declaration and destroyed in reverse, so the folder also outlives the factory that
    // writes into it.
    testsupport::TempDir tmp_{"lornfell-image"};
    ImageFactory make_{tmp_.folder()};
};

// One picture to be made by ImageMagick, what its file header must then say, and what decoding
// must give. first and last are the expected bytes of the first and last pixel, as many as the
// format has per pixel.
struct PngCase {
    const char* name;
    const char* arguments;
    const char* writer;
    int colourType;  // in the file's header, to prove the tool made what the case is about
    int bitDepth;
    bool interlaced;
    bool transparencyChunk;
    PixelFormat format;
    bool premultiplied;
    std::vector<int> first;
    std::vector<int> last;
};

TEST_F(ImageDecoding, PngColourTypesExpandAndRgbaIsPremultiplied) {
    // An alpha of 0.50196 is 128 of 255, so premultiplying 200, 100, 50 gives 100, 50, 25.
    // Transparent blue goes to 0, 0, 0, 0. Pictures with a transparency chunk become RGBA and are
    // premultiplied as well, while grey with alpha is not: its 100 stays 100 beside the alpha of
    // 128. One-bit grey is spread over the full range, so white is 255 and not 1.
    const std::vector<PngCase> cases = {
        {"rgba",
         "-size 2x2 'xc:rgba(200,100,50,0.50196)'",
         "PNG32",
         6,
         8,
         false,
         false,
         PixelFormat::RGBA8888,
         true,
         {100, 50, 25, 128},
         {100, 50, 25, 128}},
        {"rgb",
         "-size 2x2 'xc:rgb(200,100,50)'",
         "PNG24",
         2,
         8,
         false,
         false,
         PixelFormat::RGB888,
         false,
         {200, 100, 50},
         {200, 100, 50}},
        {"rgb-trns",
         "-size 1x1 xc:red xc:blue +append -transparent blue",
         "PNG24",
         2,
         8,
         false,
         true,
         PixelFormat::RGBA8888,
         true,
         {255, 0, 0, 255},
         {0, 0, 0, 0}},
        {"palette",
         "-size 1x1 xc:red xc:lime +append",
         "PNG8",
         3,
         8,
         false,
         false,
         PixelFormat::RGB888,
         false,
         {255, 0, 0},
         {0, 255, 0}},
        {"palette-trns",
         "-size 1x1 xc:red xc:blue +append -transparent blue",
         "PNG8",
         3,
         8,
         false,
         true,
         PixelFormat::RGBA8888,
         true,
         {255, 0, 0, 255},
         {0, 0, 0, 0}},
        {"rgb16",
         "-size 1x1 'xc:rgb(200,100,50)' -depth 16",
         "PNG48",
         2,
         16,
         false,
         false,
         PixelFormat::RGB888,
         false,
         {200, 100, 50},
         {200, 100, 50}},
        {"rgba16",
         "-size 1x1 'xc:rgba(200,100,50,0.50196)' -depth 16",
         "PNG64",
         6,
         16,
         false,
         false,
         PixelFormat::RGBA8888,
         true,
         {100, 50, 25, 128},
         {100, 50, 25, 128}},
        {"grey",
         "-size 1x1 'xc:rgb(100,100,100)' -define png:color-type=0 -define png:bit-depth=8",
         "PNG",
         0,
         8,
         false,
         false,
         PixelFormat::I8,
         false,
         {100},
         {100}},
        {"grey1",
         "-size 1x1 xc:black xc:white +append -define png:color-type=0 -define png:bit-depth=1",
         "PNG",
         0,
         1,
         false,
         false,
         PixelFormat::I8,
         false,
         {0},
         {255}},
        {"grey-alpha",
         "-size 1x1 'xc:rgba(100,100,100,0.50196)' -define png:color-type=4 -define png:bit-depth=8",
         "PNG",
         4,
         8,
         false,
         false,
         PixelFormat::AI88,
         false,
         {100, 128},
         {100, 128}},
        {"interlaced",
         "-size 9x9 'xc:rgba(200,100,50,0.50196)' -interlace PNG",
         "PNG32",
         6,
         8,
         true,
         false,
         PixelFormat::RGBA8888,
         true,
         {100, 50, 25, 128},
         {100, 50, 25, 128}},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make_.convert(std::string(c.name) + ".png", c.arguments, c.writer);
        std::string bytes = testsupport::readFile(path);
        // The checks below read single header bytes up to index 28, so the file must be longer
        // than that.
        ASSERT_GT(bytes.size(), 29u);
        // The header's fields sit at fixed places: after the 8-byte signature, the chunk's length
        // and type, and 4 bytes each for width and height, the bit depth is byte 24, the colour
        // type byte 25 and the interlace flag byte 28. If the tool chose another encoding, the
        // case would test something else, so it stops here.
        ASSERT_EQ(static_cast<uint8_t>(bytes[25]), c.colourType);
        ASSERT_EQ(static_cast<uint8_t>(bytes[24]), c.bitDepth);
        ASSERT_EQ(bytes[28] != 0, c.interlaced);
        ASSERT_EQ(bytes.find("tRNS") != std::string::npos, c.transparencyChunk);

        RefPtr<Image> image = decodeFile(path);
        ASSERT_TRUE(image);
        expectConsistent(*image);
        EXPECT_EQ(image->getFileType(), ImageFileType::Png);
        EXPECT_EQ(image->getPixelFormat(), c.format);
        EXPECT_EQ(image->hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(image->getFilePath(), path);
        EXPECT_FALSE(image->isCompressed());
        EXPECT_EQ(pixelAt(*image, 0), c.first);
        // The far end shows that the decoder got through every row. In the two-pixel pictures this
        // is the second colour, which also proves the order of pixels.
        EXPECT_EQ(pixelAt(*image, image->getWidth() * image->getHeight() - 1), c.last);
    }
}

TEST_F(ImageDecoding, JpegIsRgbOrGreyAndNeverPremultiplied) {
    RefPtr<Image> colour = decodeFile(make_.jpeg("colour.jpg", false));
    ASSERT_TRUE(colour);
    expectConsistent(*colour);
    EXPECT_EQ(colour->getFileType(), ImageFileType::Jpeg);
    EXPECT_EQ(colour->getPixelFormat(), PixelFormat::RGB888);
    EXPECT_FALSE(colour->hasPremultipliedAlpha());
    EXPECT_EQ(colour->getWidth(), 8);
    // In a picture 8 pixels wide, index 27 is row 3, column 3, away from the edges. JPEG is lossy,
    // so each channel may be off by up to 3.
    expectNear(pixelAt(*colour, 27), {200, 100, 50}, 3);

    RefPtr<Image> grey = decodeFile(make_.jpeg("grey.jpg", true));
    ASSERT_TRUE(grey);
    expectConsistent(*grey);
    EXPECT_EQ(grey->getPixelFormat(), PixelFormat::I8);
    EXPECT_FALSE(grey->hasPremultipliedAlpha());
    // cjpeg's grey is the luminance of (200, 100, 50).
    expectNear(pixelAt(*grey, 27), {pixel::luminance(200, 100, 50)}, 3);
}

TEST_F(ImageDecoding, WebpWithAlphaIsPremultipliedRgbaAndWithoutIsRgb) {
    RefPtr<Image> alpha = decodeFile(make_.webp("alpha.webp", make_.rgbaPng()));
    ASSERT_TRUE(alpha);
    expectConsistent(*alpha);
    EXPECT_EQ(alpha->getFileType(), ImageFileType::Webp);
    EXPECT_EQ(alpha->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(alpha->hasPremultipliedAlpha());
    // The same half-transparent colour as in the PNG cases, with a margin of 1 for rounding in the
    // conversion and the premultiplying.
    expectNear(pixelAt(*alpha, 3), {100, 50, 25, 128}, 1);

    RefPtr<Image> opaque = decodeFile(make_.webp("opaque.webp", make_.rgbPng()));
    ASSERT_TRUE(opaque);
    expectConsistent(*opaque);
    EXPECT_EQ(opaque->getPixelFormat(), PixelFormat::RGB888);
    EXPECT_FALSE(opaque->hasPremultipliedAlpha());
    // The parentheses around the vector keep the commas in its braces from being read as further
    // macro arguments.
    EXPECT_EQ(pixelAt(*opaque, 3), (std::vector<int>{200, 100, 50}));
}

// The arguments are a std::string here because the cases are put together from shared pieces.
// drawn lists the picture as ImageMagick was told to paint it, independent of the origin bit; the
// test works out from topLeft where each corner ends up.
struct TgaCase {
    const char* name;
    std::string arguments;
    bool topLeft;  // written with -orient TopLeft (descriptor bit 5)
    int imageType;
    int depth;
    PixelFormat format;
    // As drawn: top-left, top-right, bottom-left, bottom-right.
    std::vector<std::vector<int>> drawn;
};

// ImageMagick stores the rows in drawing order whatever the orientation it
// declares. With the top-left origin bit the decoded picture is the drawn
// one; without it the format says the first stored row is the bottom one,
// so the drawn picture comes out upside down. Both prove the row order.
TEST_F(ImageDecoding, TgaTrueColourAndGreyUncompressedAndRunLength) {
    // Red and lime above blue and white: four different corners, so a flipped row, mirrored column
    // or swapped red and blue channel cannot go unnoticed. The backslashes protect the parentheses
    // from the shell.
    const std::string quad =
        "-size 1x1 xc:red xc:lime +append \\( -size 1x1 xc:blue xc:white +append \\) -append ";
    const std::string halfAlpha = "-alpha set -channel A -evaluate set 50% +channel ";
    const std::string greyQuad =
        "-size 1x1 'xc:rgb(10,10,10)' 'xc:rgb(20,20,20)' +append \\( -size 1x1 'xc:rgb(30,30,30)' "
        "'xc:rgb(40,40,40)' +append \\) -append -type Grayscale ";
    const std::vector<std::vector<int>> rgb = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // The colours keep their full 255 beside an alpha of 128. TGA pixels are left as stored,
    // unlike the RGBA results from PNG and WebP, and hasPremultipliedAlpha() must say so.
    const std::vector<std::vector<int>> rgba = {
        {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 255, 255, 128}};
    const std::vector<std::vector<int>> grey = {{10}, {20}, {30}, {40}};
    const std::vector<TgaCase> cases = {
        {"t24", quad + "-type TrueColor", true, 2, 24, PixelFormat::RGB888, rgb},
        {"t24-bottom-left", quad + "-type TrueColor", false, 2, 24, PixelFormat::RGB888, rgb},
        {"t24rle", quad + "-type TrueColor -compress RLE", true, 10, 24, PixelFormat::RGB888, rgb},
        {"t32", quad + halfAlpha + "-type TrueColorAlpha", true, 2, 32, PixelFormat::RGBA8888, rgba},
        {"t32rle-bottom-left", quad + halfAlpha + "-type TrueColorAlpha -compress RLE", false, 10, 32,
         PixelFormat::RGBA8888, rgba},
        {"grey", greyQuad, true, 3, 8, PixelFormat::I8, grey},
        {"greyrle-bottom-left", greyQuad + "-compress RLE", false, 11, 8, PixelFormat::I8, grey},
    };
    for (const TgaCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make_.convert(std::string(c.name) + ".tga",
                                         c.arguments + (c.topLeft ? " -orient TopLeft" : ""), "TGA");
        std::string bytes = testsupport::readFile(path);
        // Byte 2 holds the image type: 2 is true colour, 3 is grey, and adding 8 gives the
        // run-length form of each, 10 and 11. As with PNG, the case stops if the tool wrote
        // another kind of file than the one it is about.
        ASSERT_EQ(static_cast<uint8_t>(bytes[2]), c.imageType);
        ASSERT_EQ(static_cast<uint8_t>(bytes[16]), c.depth);
        ASSERT_EQ((bytes[17] & 0x20) != 0, c.topLeft);

        RefPtr<Image> image = decodeFile(path);
        ASSERT_TRUE(image);
        expectConsistent(*image);
        EXPECT_EQ(image->getFileType(), ImageFileType::Tga);
        EXPECT_EQ(image->getPixelFormat(), c.format);
        EXPECT_FALSE(image->hasPremultipliedAlpha());
        // Without the top-left bit the two rows change places, while left and right stay. Corner 0
        // is then expected to show drawn[2], the blue of the bottom left.
        const int order[4] = {0, 1, 2, 3}, flipped[4] = {2, 3, 0, 1};
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(pixelAt(*image, corner), c.drawn[(c.topLeft ? order : flipped)[corner]]);
    }
}

// Builds the 18-byte TGA header. Bytes not set stay zero, which means no identification field and
// no colour map, so the pixel data starts straight after it.
std::string tgaHeader(int type, int width, int height, int depth, int descriptor) {
    std::string h(18, '\0');
    h[2] = static_cast<char>(type);
    // Sizes are stored low byte first: 1000 is 0x03E8, written as E8 03. Two bytes carry at most
    // 65535, the largest side the tests ask for.
    h[12] = static_cast<char>(width & 0xFF);
    h[13] = static_cast<char>(width >> 8);
    h[14] = static_cast<char>(height & 0xFF);
    h[15] = static_cast<char>(height >> 8);
    h[16] = static_cast<char>(depth);
    h[17] = static_cast<char>(descriptor);
    return h;
}

// ImageMagick writes neither 16-bit TGA files nor other origins; these two are
// put together by hand.
TEST_F(ImageDecoding, TgaSixteenBitAndTopRightOrigin) {
    // 2 x 1, one alpha bit: opaque red (A=1 R=31), transparent blue (B=31).
    std::string sixteen = tgaHeader(2, 2, 1, 16, 0x01) + std::string("\x00\xFC\x1F\x00", 4);
    RefPtr<Image> image = decodeBytes(sixteen);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGB5A1);
    // Copied out with memcpy because the image data is a byte buffer, and reading it through a
    // uint16_t pointer would break the aliasing rules.
    uint16_t pixels[2];
    std::memcpy(pixels, image->getData(), sizeof pixels);
    // The file's pixel is alpha, red, green, blue from the top bit down, low byte first: 00 FC is
    // 0xFC00, alpha 1 and red 31. RGB5A1 puts red in the top five bits and alpha in the lowest, so
    // the bits have to be moved, not just copied.
    EXPECT_EQ(pixels[0], (31 << 11) | 1);
    // 1F 00 is 0x001F, blue 31 with the alpha bit clear. Blue moves up by one bit to make room for
    // alpha, which stays 0.
    EXPECT_EQ(pixels[1], 31 << 1);

    // Without alpha bits the attribute bit is not alpha: everything is opaque.
    image = decodeBytes(tgaHeader(2, 2, 1, 16, 0x00) + std::string("\x00\x7C\x1F\x00", 4));
    ASSERT_TRUE(image);
    std::memcpy(pixels, image->getData(), sizeof pixels);
    EXPECT_EQ(pixels[0], (31 << 11) | 1);
    // The same blue as before with the top bit still clear, but the header now declares no alpha
    // bits, so the decoder must set alpha to 1. Taking the bit at its word would make the whole
    // picture invisible.
    EXPECT_EQ(pixels[1], (31 << 1) | 1);

    // Grey, stored top row first and right to left.
    image = decodeBytes(tgaHeader(3, 2, 2, 8, 0x30) + "\x01\x02\x03\x04");
    ASSERT_TRUE(image);
    // Descriptor 0x30 sets the right-to-left bit and the top-first bit. Each stored row is
    // therefore mirrored, 1 2 becoming 2 1 and 3 4 becoming 4 3, while the rows keep their order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->getData()), 4), "\x02\x01\x04\x03");
}

// Wraps data as a zlib stream behind a 16-byte "CCZ!" header. The stated length is a separate
// argument and is not checked against the payload, so that tests can make the header lie;
// compression and version can be set wrong in the same way.
std::string zContainer(const std::string& payload, uint32_t statedLength, uint16_t compression = 0,
                       uint16_t version = 2) {
    // compressBound() gives the worst case, so compress() has room whatever the payload. It then
    // writes the real length back into size, and the resize below cuts off the unused end.
    uLongf size = compressBound(payload.size());
    std::string stream(size, '\0');
    // Must be an EXPECT: the ASSERT macros return without a value, which does not compile in a
    // function that returns a string.
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&stream[0]), &size,
                       reinterpret_cast<const Bytef*>(payload.data()), payload.size()),
              Z_OK);
    stream.resize(size);
    std::string header = "CCZ!";
    header += static_cast<char>(compression >> 8);
    header += static_cast<char>(compression & 0xFF);
    header += static_cast<char>(version >> 8);
    header += static_cast<char>(version & 0xFF);
    header += std::string(4, '\0');
    // The length is written high byte first, the opposite of the TGA header.
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((statedLength >> shift) & 0xFF);
    return header + stream;
}

TEST_F(ImageDecoding, GzipAndZContainerWrappersUnwrapAndRefuseLies) {
    std::string png = testsupport::readFile(make_.rgbaPng());
    const uint32_t length = static_cast<uint32_t>(png.size());

    // Reads the rgba.png that rgbaPng() wrote above, so that call has to come first. The file type
    // reported is that of the picture inside, not of the wrapper.
    RefPtr<Image> gz = decodeFile(make_.gzip("rgba.png.gz", make_.path("rgba.png")));
    ASSERT_TRUE(gz);
    EXPECT_EQ(gz->getFileType(), ImageFileType::Png);
    EXPECT_EQ(pixelAt(*gz, 0), (std::vector<int>{100, 50, 25, 128}));

    RefPtr<Image> z = decodeBytes(zContainer(png, length));
    ASSERT_TRUE(z);
    EXPECT_EQ(pixelAt(*z, 3), (std::vector<int>{100, 50, 25, 128}));

    struct Bad {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string gzBytes = testsupport::readFile(make_.path("rgba.png.gz"));
    std::string gzWrongSize = gzBytes;
    gzWrongSize[gzWrongSize.size() - 4] ^= 0x01;  // ISIZE in the trailer
    std::string gzWrongCrc = gzBytes;
    // The last eight bytes of a gzip file are the checksum followed by the length. Flipping a bit
    // in the eighth byte from the end spoils only the checksum, so each of the two checks is
    // tested alone.
    gzWrongCrc[gzWrongCrc.size() - 8] ^= 0x01;
    std::string zCut = zContainer(png, length);
    // The stream ends in a 4-byte checksum, so removing 5 bytes also takes the last byte of the
    // compressed data.
    zCut.resize(zCut.size() - 5);
    // Each case must fail at its own check, which the expected text tells apart. With one byte too
    // few stated, the output buffer fills before the stream ends and inflating fails. With one too
    // many, inflating works but yields less than promised. The 4 GiB, 100 MB and zero lengths have
    // to be refused from the header, before a buffer of that size is allocated.
    const std::vector<Bad> bad = {
        {"z states one byte less", zContainer(png, length - 1), "does not inflate"},
        {"z states one byte more", zContainer(png, length + 1), "holds"},
        {"z states 4 GiB", zContainer(png, 0xFFFFFFFFu), "uncompressed length"},
        {"z states 100 MB", zContainer(png, 100u << 20), "compressed bytes can hold"},
        {"z states nothing", zContainer(png, 0), "uncompressed length"},
        {"z compression type", zContainer(png, length, 1), "not zlib"},
        {"z version", zContainer(png, length, 0, 3), "version"},
        {"z cut short", zCut, "does not inflate"},
        {"gzip size lie", gzWrongSize, "corrupt"},
        {"gzip checksum lie", gzWrongCrc, "corrupt"},
        {"gzip cut short", gzBytes.substr(0, gzBytes.size() / 2), "cut short"},
        {"gzip header only", gzBytes.substr(0, 10), "cut short"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // A fresh capture for each case, so a reason logged by an earlier one cannot satisfy this
        // check.
        LogCapture log;
        EXPECT_FALSE(decodeBytes(b.bytes));
        EXPECT_TRUE(log.contains(b.reason)) << log.text();
    }
}

TEST_F(ImageDecoding, CompressedContainersAreRecognisedAndRefusedCleanly) {
    std::string pvr2(52, '\0');
    // The two PVR generations carry their mark at different places, at byte 44 and at byte 0, so
    // the detection has to look at both.
    pvr2.replace(44, 4, "PVR!");
    std::string pvr3(52, '\0');
    pvr3.replace(0, 4, std::string("PVR\x03", 4));
    // The explicit length of 16 is needed because the header contains zero bytes, at which a plain
    // literal would end. It states a padded size of 4 x 4 for a picture of 3 x 2, so the padding
    // is 1 and 2, each less than a block of 4.
    std::string etc = std::string("PKM 10\0\0\0\x04\0\x04\0\x03\0\x02", 16) + std::string(8, '\0');
    std::string dds = "DDS " + std::string(124, '\0');
    std::string ktx = "\xABKTX 11\xBB\r\n\x1A\n" + std::string(52, '\0');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {pvr2, "PVR"}, {pvr3, "PVR"}, {etc, "ETC1"}, {dds, "DDS"}, {ktx, "KTX"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        std::string path = make_.path("container." + c.second);
        testsupport::writeFile(path, c.first);
        LogCapture log;
        auto image = RefPtr<Image>::adopt(new Image());
        EXPECT_FALSE(image->initFromImageFileAsync(path));
        // The message has to name the file first and then the container, so that whoever reads the
        // log knows which picture to convert.
        EXPECT_TRUE(log.contains(path + ": " + c.second)) << log.text();
        EXPECT_TRUE(log.contains("not supported")) << log.text();
        // A refused image must look empty to its user: no data and no size left over from the
        // header.
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getWidth(), 0);
    }
    // An ETC header whose padding is off by more than a block is not ETC (and not TGA either).
    LogCapture log;
    // Here the padded width is 8 for a real width of 3. The 5 pixels of padding are more than
    // rounding up to a block of 4 can produce.
    std::string notEtc = std::string("PKM 10\0\0\0\x08\0\x04\0\x03\0\x02", 16) + std::string(8, '\0');
    EXPECT_FALSE(decodeBytes(notEtc));
    EXPECT_TRUE(log.contains("unknown image format")) << log.text();
}

// Every sample, cut at many lengths and with single bits flipped all over: cut
// files fail with a reason, damaged ones fail or decode into a consistent image.
TEST_F(ImageDecoding, TruncatedAndBitFlippedFilesFailOrDecodeCleanly) {
    // The order matters: rgbaPng() comes first because two later entries read the rgba.png it
    // writes, and the elements of a braced list are evaluated from left to right.
    std::vector<std::string> samples = {
        make_.rgbaPng(),
        make_.convert("trns.png", "-size 1x1 xc:red xc:blue +append -transparent blue", "PNG24"),
        make_.convert("palette.png", "-size 4x4 xc:red -fill blue -draw 'point 1,1'", "PNG8"),
        make_.convert("grey-alpha.png", "-size 3x3 'xc:rgba(100,100,100,0.5)' -define png:color-type=4",
                      "PNG"),
        make_.convert("rgb16.png", "-size 3x3 gradient:red-blue -depth 16", "PNG48"),
        make_.convert("interlaced.png", "-size 16x16 gradient:red-blue -interlace PNG", "PNG32"),
        make_.jpeg("colour.jpg", false),
        make_.jpeg("grey.jpg", true),
        make_.webp("alpha.webp", make_.path("rgba.png")),
        make_.webp("opaque.webp", make_.rgbPng()),
        make_.convert("t24.tga", "-size 5x3 gradient:red-blue -type TrueColor", "TGA"),
        make_.convert("t32rle.tga",
                      "-size 5x3 gradient:red-blue -alpha set -type TrueColorAlpha -compress RLE", "TGA"),
        make_.convert("greyrle.tga", "-size 7x2 gradient: -type Grayscale -compress RLE", "TGA"),
        make_.gzip("rgba.png.gz", make_.path("rgba.png")),
    };
    for (const std::string& path : samples) {
        SCOPED_TRACE(path);
        const std::string bytes = testsupport::readFile(path);
        // If the whole file did not decode, the failures expected from its cut copies would prove
        // nothing.
        ASSERT_TRUE(decodeBytes(bytes)) << "the intact file decodes";

        // The short lengths fall in and around the headers: 8 bytes is just the PNG signature, 18
        // is a bare TGA header, and 33 is a PNG that ends after its header chunk. The last two
        // depend on the file, and the very last drops a single byte.
        for (std::size_t cut :
             {std::size_t{1}, std::size_t{2}, std::size_t{8}, std::size_t{12}, std::size_t{17},
              std::size_t{18}, std::size_t{33}, bytes.size() / 2, bytes.size() - 1}) {
            // Some samples are tiny, and a cut at or beyond the end would hand over the whole
            // file, which decodes.
            if (cut >= bytes.size()) continue;
            SCOPED_TRACE("cut at " + std::to_string(cut));
            LogCapture log;
            EXPECT_FALSE(decodeBytes(bytes.substr(0, cut)));
            EXPECT_TRUE(log.contains("image data: ")) << log.text();
        }

        // Spreads about 150 flips over the file: one of 1500 bytes is hit at every tenth byte. The
        // lower bound of 1 matters for files under 150 bytes, where a step of 0 would loop for
        // ever.
        const std::size_t step = std::max<std::size_t>(1, bytes.size() / 150);
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            std::string damaged = bytes;
            // The bit moves with the position, so byte 0 has its lowest bit flipped and byte 10
            // its third. Damage is thus not limited to one kind of change.
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
            LogCapture log;
            RefPtr<Image> image = decodeBytes(damaged);
            // Success is allowed here, because a flipped bit in plain TGA pixel data is just
            // another colour and nothing in the file gives it away. What must still hold is that
            // the buffer matches the size and format reported.
            if (image) {
                SCOPED_TRACE("bit flipped at " + std::to_string(at));
                expectConsistent(*image);
            } else {
                EXPECT_FALSE(log.text().empty()) << "a failure says why (flip at " << at << ")";
            }
        }
    }
}

TEST_F(ImageDecoding, TruncatedPngFileFailsWithTheReaderErrorNamingTheFile) {
    std::string bytes = testsupport::readFile(make_.rgbaPng());
    std::string cut = make_.path("cut.png");
    // The closing chunk of a PNG takes 12 bytes, so losing 20 also cuts into what stands before
    // it. libpng then asks the read callback for more than is left, and the callback's error must
    // reach the log together with the path.
    testsupport::writeFile(cut, bytes.substr(0, bytes.size() - 20));
    LogCapture log;
    auto image = RefPtr<Image>::adopt(new Image());
    EXPECT_FALSE(image->initFromImageFileAsync(cut));
    EXPECT_TRUE(log.contains(cut + ": PNG decoding failed: pngReaderCallback failed")) << log.text();
    EXPECT_EQ(image->getData(), nullptr);
    EXPECT_EQ(image->getDataLen(), 0u);
}

// Overwrites four bytes in place, high byte first, as PNG stores its numbers: 30000 is 0x7530 and
// becomes 00 00 75 30. The string must already reach to at + 4.
void putBigEndian32(std::string* bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// A PNG whose header states another size, with a valid chunk checksum so
// libpng accepts the header and only the size is wrong.
std::string pngClaiming(std::string png, uint32_t width, uint32_t height) {
    // Width and height lie at bytes 16 and 20, straight after the signature and the chunk's length
    // and type. The string was passed by value, so the caller's picture stays intact for the next
    // case.
    putBigEndian32(&png, 16, width);
    putBigEndian32(&png, 20, height);
    // The checksum covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from
    // byte 12, with the result stored right behind them at byte 29. It has to be computed after
    // both sizes are written.
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    putBigEndian32(&png, 29, crc);
    return png;
}

TEST_F(ImageDecoding, AbsurdSizesAreRefusedBeforeAllocating) {
    std::string png = testsupport::readFile(make_.rgbaPng());
    std::string jpeg = testsupport::readFile(make_.jpeg("colour.jpg", false));
    // Start of frame: FF C0, length, precision, then height and width.
    std::size_t sof = jpeg.find("\xFF\xC0");
    // Without a match, the offsets below would be added to npos and wrap round to the first bytes
    // of the file.
    ASSERT_NE(sof, std::string::npos);
    std::string hugeJpeg = jpeg;
    // 60000 is 0xEA60. Height and width are both set to it, so this line writes the two high bytes
    // and the next one the two low bytes.
    hugeJpeg[sof + 5] = hugeJpeg[sof + 7] = static_cast<char>(0xEA);  // 60000 x 60000
    hugeJpeg[sof + 6] = hugeJpeg[sof + 8] = static_cast<char>(0x60);

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // The TGA cases fail at different stages. 1000 x 1000 at 3 bytes needs 3,000,000 bytes, so 30
    // are refused at once. Run-length data can be much shorter than its pixels, but 30 bytes hold
    // seven full packets of 4 bytes, at most 896 pixels of the million. Packet 0x82 repeats a
    // colour 3 times in a picture of 2 pixels. Packet 0x03 announces 4 literal pixels, 12 bytes,
    // and only 3 follow.
    const std::vector<Case> cases = {
        {"png 30000 x 30000", pngClaiming(png, 30000, 30000), "too large to show: a side may be at most"},
        // 64 MB would be allowed, but a 253-byte file cannot inflate to it.
        {"png 4000 x 4000", pngClaiming(png, 4000, 4000), "cannot fit in a"},
        {"png 1000000 wide", pngClaiming(png, 1000000, 1), "PNG decoding failed"},
        {"jpeg 60000 x 60000", hugeJpeg, "too large"},
        {"tga 65535 x 65535", tgaHeader(2, 65535, 65535, 24, 0) + std::string(100, '\x7F'), "too large"},
        {"tga short of pixels", tgaHeader(2, 1000, 1000, 24, 0) + std::string(30, '\x7F'),
         "only 30 bytes of pixel data"},
        {"tga run-length short of packets", tgaHeader(10, 1000, 1000, 24, 0) + std::string(30, '\xFF'),
         "only 30 bytes of pixel data"},
        {"tga packet past the end", tgaHeader(10, 2, 1, 24, 0) + "\x82\x01\x02\x03",
         "runs past the last pixel"},
        {"tga packet cut short", tgaHeader(10, 4, 1, 24, 0) + "\x03\x01\x02\x03", "ends inside a packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(decodeBytes(c.bytes));
        EXPECT_TRUE(log.contains(c.reason)) << log.text();
    }
}

// Peak resident memory of this process so far, in bytes.
std::size_t peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports this value in KiB, hence the factor. It is a high-water mark that never falls,
    // so memory freed again before the call still counts.
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

TEST_F(ImageDecoding, PicturesTooLargeToShowAreRefusedFromTheirHeaderAlone) {
    struct Case {
        const char* name;
        std::string path;
        // Passed to setTextureSideLimit() before the decode. It can only be tested as a separate
        // case because the limit otherwise comes from the built-in 8192.
        int gpuSideLimit;  // 0: the GPU's limit is not known
        std::string reason;
    };
    // The first reason ends in a line break to prove that no remark about the GPU follows while
    // its limit is unknown. The second picture has 64 Mi pixels, so 832 MiB means 13 bytes for
    // each of them across all steps, although the decoded grey needs just one. In the third, 6000
    // is below 8192 but above the GPU's 4096, so the smaller limit decides.
    const std::vector<Case> cases = {
        // 255 KB on disk; decoded, converted and uploaded it would take 3.3 GB.
        {"16384 x 16384", make_.blankPng("side.png", 16384, 16384), 0,
         "picture of 16384 x 16384 pixels is too large to show: a side may be at most 8192 pixels\n"},
        // Each side is allowed; the whole cost is not.
        {"8192 x 8192 grey", make_.blankPng("cost.png", 8192, 8192), 0,
         "picture of 8192 x 8192 pixels is too large to show: decoding, converting and uploading it takes "
         "832 MiB, more than the 512 MiB allowed"},
        {"beyond the GPU's texture size", make_.widePng("wide.png", 6000), 4096,
         "picture of 6000 x 1 pixels is too large to show: a side may be at most 4096 pixels (the GPU's "
         "maximum texture size)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image::setTextureSideLimit(c.gpuSideLimit);
        // Taken just before the decode, so the difference afterwards is what this picture added to
        // the peak. The grey pixels of the 8192 x 8192 case alone would take 64 MiB, twice the
        // growth allowed below.
        const std::size_t peakBefore = peakResidentBytes();
        LogCapture log;
        auto image = RefPtr<Image>::adopt(new Image());
        EXPECT_FALSE(image->initFromImageFileAsync(c.path));
        // The limit applies to the whole process, so it goes back to unknown straight after the
        // decode, before the checks and before the next picture.
        image::setTextureSideLimit(0);
        EXPECT_TRUE(log.contains(c.path + ": " + c.reason)) << log.text();
        EXPECT_EQ(image->getData(), nullptr);
        // Nothing the size of its pixels was ever allocated.
        EXPECT_LT(peakResidentBytes() - peakBefore, std::size_t{32} << 20);
    }

    // Below both bounds a picture decodes as ever.
    auto normal = decodeFile(make_.blankPng("normal.png", 2048, 1536));
    ASSERT_TRUE(normal);
    // At the same 13 bytes per pixel, 2048 x 1536 comes to 39 MiB, well under the 512 MiB allowed.
    EXPECT_EQ(normal->getWidth(), 2048);
    EXPECT_EQ(normal->getHeight(), 1536);
    EXPECT_EQ(normal->getPixelFormat(), PixelFormat::I8);
    expectConsistent(*normal);
}

TEST_F(ImageDecoding, FileThroughSearchPathsAndRawPixels) {
    make_.rgbaPng("found.png");
    FileUtils* files = FileUtils::instance();
    ASSERT_NE(files, nullptr);
    // Search paths are shared by the process and are cleared again once the file lookups are done.
    // The folder is the only entry, so the bare name below can be found only there.
    files->setSearchPaths({tmp_.folder()});

    auto image = RefPtr<Image>::adopt(new Image());
    EXPECT_TRUE(image->initFromImageFile("found.png"));
    // The image must keep the full path it was found under, not the name it was asked for. The
    // folder's path already ends in a separator, as the plain concatenation shows.
    EXPECT_EQ(image->getFilePath(), tmp_.folder() + "found.png");
    {
        LogCapture log;
        // Uses the image that still holds the picture decoded above. A failed load must drop the
        // old pixels, or the caller would go on showing the previous picture under a new name.
        EXPECT_FALSE(image->initFromImageFile("missing.png"));
        EXPECT_TRUE(log.contains("missing.png: image file not found")) << log.text();
        EXPECT_EQ(image->getData(), nullptr);
    }
    files->setSearchPaths({});

    const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                     255, 255, 255, 255, 255, 255, 255, 255};
    auto raw = RefPtr<Image>::adopt(new Image());
    // 2 x 2 pixels at 4 bytes each need exactly the 16 bytes given. The final argument says that
    // the pixels are already premultiplied, and the image has to report this unchanged.
    ASSERT_TRUE(raw->initFromRawPixels(white, sizeof white, 2, 2, 8, true));
    EXPECT_EQ(raw->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(raw->hasPremultipliedAlpha());
    EXPECT_EQ(raw->getDataLen(), 16u);
    EXPECT_FALSE(raw->initFromRawPixels(white, 15, 2, 2, 8)) << "too few bytes for 2 x 2";
    // A zero width would need no bytes at all, so the length check alone would let it pass; the
    // sides have to be checked on their own, and so does the null pointer in the next call.
    EXPECT_FALSE(raw->initFromRawPixels(white, sizeof white, 0, 2, 8));
    EXPECT_FALSE(raw->initFromRawPixels(nullptr, 16, 2, 2, 8));
}

}  // namespace
}  // namespace engine
