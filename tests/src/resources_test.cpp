// The launcher's pictures as they ship: the set drawn at twice the pixels
// (Resources/2x/) must cover the same design points as the 1x set, so each
// 2x picture is exactly twice its 1x picture in both sides. Checked in the
// tree and in the launcher folder the build assembles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"
#include "tests/support/FileHelpers.h"

namespace {

// The pictures the scene asks for; the launcher takes the 2x set only when
// all of them are there.
constexpr const char* kPictures[] = {
    "background.png", "common_icon_guanbi.png", "common_icon_guanbi_sel.png", "common_btn_smallest.png",
    "gift_tips.png",  "progress_bg.png",        "progress_fore.png",          "gift.png",
};

std::string environmentFolder(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The bit depth and colour type the file's header states (the decoder
// expands and strips to 8-bit channels, so it cannot tell).
struct PngHeader {
    int depth = -1;
    int colourType = -1;
};

PngHeader headerOf(const std::string& bytes) {
    // Signature (8), IHDR length and tag (8), width and height (8), then depth
    // and colour type.
    PngHeader header;
    if (bytes.size() >= 26 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
        bytes.compare(12, 4, "IHDR") == 0) {
        header.depth = static_cast<std::uint8_t>(bytes[24]);
        header.colourType = static_cast<std::uint8_t>(bytes[25]);
    }
    return header;
}

engine::RefPtr<engine::Image> decode(const std::string& path) {
    auto image = engine::RefPtr<engine::Image>::adopt(new engine::Image());
    if (!testsupport::fileExists(path) || !image->initFromImageFileAsync(path)) return nullptr;
    return image;
}

void expectEightBitRgba(const std::string& path) {
    const PngHeader header = headerOf(testsupport::readFile(path));
    EXPECT_EQ(header.depth, 8) << path;
    EXPECT_EQ(header.colourType, 6) << path << ": not RGBA";
}

TEST(ShippedPictures, EachTwoXPictureIsTwiceItsOneXPictureIn8BitRgba) {
    const std::string source = environmentFolder("LORNFELL_SOURCE_DIR");
    const std::string binary = environmentFolder("LORNFELL_BINARY_DIR");
    ASSERT_FALSE(source.empty() || binary.empty()) << "run through ctest, which sets the folders";
    for (const std::string& folder : {source + "/Resources/", binary + "/launcher/Resources/"}) {
        for (const char* name : kPictures) {
            SCOPED_TRACE(folder + name);
            const auto one = decode(folder + name);
            const auto two = decode(folder + "2x/" + name);
            EXPECT_TRUE(one) << "the 1x picture is missing or does not decode";
            EXPECT_TRUE(two) << "the 2x picture is missing or does not decode";
            if (!one || !two) continue;
            EXPECT_EQ(two->getWidth(), 2 * one->getWidth());
            EXPECT_EQ(two->getHeight(), 2 * one->getHeight());
            expectEightBitRgba(folder + name);
            expectEightBitRgba(folder + "2x/" + name);
        }
    }
}

}  // namespace
