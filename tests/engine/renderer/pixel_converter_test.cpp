// The conversion table between pixel formats, one known pixel per source
// format through every target the table lists.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/PixelConverter.h"

namespace engine {
namespace {

using backend::PixelFormat;

// Copies the value in the machine's own byte order, so the expected bytes match 16-bit pixels held
// as native integers. 25 << 11 | 25 << 5 | 6 is 0xCB26, which a little-endian machine stores as 26
// CB.
std::vector<uint8_t> bytes16(uint16_t value) {
    std::vector<uint8_t> out(2);
    std::memcpy(out.data(), &value, 2);
    return out;
}

// One row of the table. Both byte vectors hold exactly one pixel, in the source and the target
// format respectively; the loop below doubles them itself, so a row must not repeat its pixel.
struct ConversionCase {
    PixelFormat from;
    std::vector<uint8_t> pixel;
    PixelFormat to;
    std::vector<uint8_t> expected;
};

// luminance(200, 100, 50) = (59800 + 58700 + 5700 + 500) / 1000 = 124.
TEST(PixelConverter, EveryListedPairConvertsOnePixelExactly) {
    // The three colour channels differ, so a swapped channel changes the result. Alpha is 128
    // because its top bit is set: it becomes 8 in four bits and 1 in a single bit.
    const std::vector<uint8_t> rgba = {200, 100, 50, 128}, rgb = {200, 100, 50}, grey = {77},
                               greyAlpha = {77, 128};
    // Narrow channels are cut, not rounded: 200 >> 3 is 25, 100 >> 2 is 25 and 50 >> 3 is 6 for
    // RGB565, while five-bit green gives 100 >> 3 = 12. Going back shifts left and leaves the low
    // bits zero, so blue 6 returns as 48 rather than 50, and a single alpha bit becomes 0 or 255.
    // A8 takes the source's alpha where there is one (128), but luminance from RGB888 (124) and
    // the grey value from I8 (77). Sources without alpha come out opaque.
    const std::vector<ConversionCase> cases = {
        {PixelFormat::RGBA8888, rgba, PixelFormat::RGB888, {200, 100, 50}},
        {PixelFormat::RGBA8888, rgba, PixelFormat::RGB565, bytes16(25 << 11 | 25 << 5 | 6)},
        {PixelFormat::RGBA8888, rgba, PixelFormat::A8, {128}},
        {PixelFormat::RGBA8888, rgba, PixelFormat::I8, {124}},
        {PixelFormat::RGBA8888, rgba, PixelFormat::AI88, {124, 128}},
        {PixelFormat::RGBA8888, rgba, PixelFormat::RGBA4444, bytes16(12 << 12 | 6 << 8 | 3 << 4 | 8)},
        {PixelFormat::RGBA8888, rgba, PixelFormat::RGB5A1, bytes16(25 << 11 | 12 << 6 | 6 << 1 | 1)},

        {PixelFormat::RGB888, rgb, PixelFormat::RGBA8888, {200, 100, 50, 255}},
        {PixelFormat::RGB888, rgb, PixelFormat::RGB565, bytes16(25 << 11 | 25 << 5 | 6)},
        {PixelFormat::RGB888, rgb, PixelFormat::A8, {124}},
        {PixelFormat::RGB888, rgb, PixelFormat::I8, {124}},
        {PixelFormat::RGB888, rgb, PixelFormat::AI88, {124, 255}},
        {PixelFormat::RGB888, rgb, PixelFormat::RGBA4444, bytes16(12 << 12 | 6 << 8 | 3 << 4 | 15)},
        {PixelFormat::RGB888, rgb, PixelFormat::RGB5A1, bytes16(25 << 11 | 12 << 6 | 6 << 1 | 1)},

        {PixelFormat::I8, grey, PixelFormat::RGBA8888, {77, 77, 77, 255}},
        {PixelFormat::I8, grey, PixelFormat::RGB888, {77, 77, 77}},
        {PixelFormat::I8, grey, PixelFormat::RGB565, bytes16(9 << 11 | 19 << 5 | 9)},
        {PixelFormat::I8, grey, PixelFormat::A8, {77}},
        {PixelFormat::I8, grey, PixelFormat::AI88, {77, 255}},
        {PixelFormat::I8, grey, PixelFormat::RGBA4444, bytes16(4 << 12 | 4 << 8 | 4 << 4 | 15)},
        {PixelFormat::I8, grey, PixelFormat::RGB5A1, bytes16(9 << 11 | 9 << 6 | 9 << 1 | 1)},

        {PixelFormat::AI88, greyAlpha, PixelFormat::RGBA8888, {77, 77, 77, 128}},
        {PixelFormat::AI88, greyAlpha, PixelFormat::RGB888, {77, 77, 77}},
        {PixelFormat::AI88, greyAlpha, PixelFormat::RGB565, bytes16(9 << 11 | 19 << 5 | 9)},
        {PixelFormat::AI88, greyAlpha, PixelFormat::A8, {128}},
        {PixelFormat::AI88, greyAlpha, PixelFormat::I8, {77}},
        {PixelFormat::AI88, greyAlpha, PixelFormat::RGBA4444, bytes16(4 << 12 | 4 << 8 | 4 << 4 | 8)},
        {PixelFormat::AI88, greyAlpha, PixelFormat::RGB5A1, bytes16(9 << 11 | 9 << 6 | 9 << 1 | 1)},

        {PixelFormat::RGB565, bytes16(25 << 11 | 25 << 5 | 6), PixelFormat::RGBA8888, {200, 100, 48, 255}},
        {PixelFormat::RGB5A1,
         bytes16(25 << 11 | 12 << 6 | 6 << 1 | 1),
         PixelFormat::RGBA8888,
         {200, 96, 48, 255}},
        {PixelFormat::RGB5A1, bytes16(25 << 11 | 12 << 6 | 6 << 1), PixelFormat::RGBA8888, {200, 96, 48, 0}},
        {PixelFormat::BGRA8888, {50, 100, 200, 128}, PixelFormat::RGBA8888, {200, 100, 50, 128}},
    };
    for (const ConversionCase& c : cases) {
        // All rows share one test body, so the trace names the failing pair by the numeric values
        // of its formats.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.from)) + " -> " +
                     std::to_string(static_cast<int>(c.to)));
        // Two pixels, so that a wrong stride shows in the second.
        std::vector<uint8_t> input = c.pixel;
        input.insert(input.end(), c.pixel.begin(), c.pixel.end());
        std::vector<uint8_t> expected = c.expected;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        Data out;
        // canConvert has to agree with convert: a pair it accepts must also return the target
        // format and fill the output.
        EXPECT_TRUE(pixel::canConvert(c.from, c.to));
        EXPECT_EQ(pixel::convert(input.data(), input.size(), c.from, c.to, &out), c.to);
        // The sizes must match before the bytes are compared. A mismatch ends the whole test here,
        // so later rows are not run.
        ASSERT_EQ(out.getSize(), expected.size());
        EXPECT_EQ(std::vector<uint8_t>(out.getBytes(), out.getBytes() + out.getSize()), expected);
    }
}

// A refused conversion is reported by returning the source format and leaving the output null, so
// a caller has to compare the returned format before using the output. The table has a direction:
// BGRA8888 to RGBA8888 is listed above, yet the reverse is refused here.
TEST(PixelConverter, UnlistedPairsSameFormatAndAutomaticKeepTheSource) {
    // Eight bytes are a whole number of pixels for each source format used here, at one, two or
    // four bytes each, so the refusal comes from the pair and not from the length.
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::pair<PixelFormat, PixelFormat>> unchanged = {
        {PixelFormat::RGBA8888, PixelFormat::RGBA8888}, {PixelFormat::RGBA8888, PixelFormat::Automatic},
        {PixelFormat::RGB565, PixelFormat::RGB888},     {PixelFormat::BGRA8888, PixelFormat::RGB888},
        {PixelFormat::RGBA8888, PixelFormat::BGRA8888}, {PixelFormat::A8, PixelFormat::RGBA8888},
        {PixelFormat::RGBA8888, PixelFormat::S3TC_DXT1}};
    for (const auto& pair : unchanged) {
        Data out;
        EXPECT_FALSE(pixel::canConvert(pair.first, pair.second));
        EXPECT_EQ(pixel::convert(pixels, sizeof pixels, pair.first, pair.second, &out), pair.first);
        EXPECT_TRUE(out.isNull());
    }
}

TEST(PixelConverter, TrailingPartialPixelIsIgnored) {
    // Seven bytes hold one RGBA pixel and three bytes left over: 7 / 4 = 1 pixel, hence three
    // bytes of RGB888, the last of them the blue value 30.
    const uint8_t pixels[7] = {10, 20, 30, 40, 50, 60, 70};
    Data out;
    EXPECT_EQ(pixel::convert(pixels, sizeof pixels, PixelFormat::RGBA8888, PixelFormat::RGB888, &out),
              PixelFormat::RGB888);
    ASSERT_EQ(out.getSize(), 3u);
    EXPECT_EQ(out.getBytes()[2], 30);
    // Less than one pixel converts nothing and keeps the source format.
    Data none;
    // 3 / 4 = 0 pixels, so even a listed pair reports the source format, just as an unlisted one
    // does.
    EXPECT_EQ(pixel::convert(pixels, 3, PixelFormat::RGBA8888, PixelFormat::RGB888, &none),
              PixelFormat::RGBA8888);
    EXPECT_TRUE(none.isNull());
}

}  // namespace
}  // namespace engine
