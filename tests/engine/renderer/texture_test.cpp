// Textures made from decoded images against a real GL context: conversion to
// the render format, the size limit, sub-rectangle updates, filtering.
#include <GL/glew.h>

#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/Texture2DGL.h"
#include "engine/renderer/image/DecodedImage.h"
#include "tests/engine/renderer/ImageTestFiles.h"
#include "tests/engine/renderer/TextureTestContext.h"

namespace engine {
namespace {

using backend::PixelFormat;
using imagetest::ImageFactory;
using imagetest::LogCapture;
using texturetest::TextureTest;

// Pictures are decoded on the CPU, turned into textures and read back from the GPU as bytes, which
// are compared with the values the conversion should give. imageFrom supplies the decoded pictures
// and returns null when decoding fails, and repeat builds the expected bytes. Other tests pass raw
// bytes directly to initFromData and updateFromData to reach the size and argument checks. The
// default pixel format and the content scale are static and shared by all textures, so a test that
// changes one sets it back.
RefPtr<Image> imageFrom(const std::string& path) {
    auto image = RefPtr<Image>::adopt(new Image());
    return image->initFromImageFileAsync(path) ? image : nullptr;
}

// Builds the bytes of a one-coloured picture: a 4-byte pixel repeated 4 times gives the 16 bytes
// of a 2 x 2 RGBA texture.
std::vector<uint8_t> repeat(std::vector<uint8_t> pixel, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

TEST_F(TextureTest, ImagesBecomeTexturesInTheDefaultFormat) {
    ImageFactory make(tmp_.folder());
    // The expectations below rely on this shared setting, so a value left behind by another test
    // stops this one here.
    ASSERT_EQ(Texture2D::getDefaultPixelFormat(), PixelFormat::RGBA8888);

    // RGB is expanded with opaque alpha; not premultiplied.
    RefPtr<Image> rgb = imageFrom(make.rgbPng());
    ASSERT_TRUE(rgb);
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(texture->initFromImage(rgb.get()));
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(texture->getBitsPerPixel(), 32);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_FALSE(texture->hasMipmaps());
    // The picture fills the full width of its texture, with no padding.
    EXPECT_EQ(texture->getMaxS(), 1.0f);
    EXPECT_EQ(texture->getFilePath(), rgb->getFilePath());
    EXPECT_EQ(readBack(texture.get()), repeat({200, 100, 50, 255}, 4));

    // RGBA arrives premultiplied and stays so.
    RefPtr<Image> rgba = imageFrom(make.rgbaPng());
    auto premultiplied = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(premultiplied->initFromImage(rgba.get()));
    EXPECT_TRUE(premultiplied->hasPremultipliedAlpha());
    // The colours are already scaled by alpha. Scaling them again during the upload would give
    // about 50, 25, 13.
    EXPECT_EQ(readBack(premultiplied.get()), repeat({100, 50, 25, 128}, 4));

    // Grey and grey-alpha expand too.
    RefPtr<Image> greyAlpha = imageFrom(
        make.convert("ga.png", "-size 1x1 'xc:rgba(100,100,100,0.50196)' -define png:color-type=4", "PNG"));
    auto expanded = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(expanded->initFromImage(greyAlpha.get()));
    EXPECT_EQ(expanded->getPixelFormat(), PixelFormat::RGBA8888);
    // 0.50196 x 255 is 128. The grey stays at 100, so it was not multiplied by alpha; that would
    // have made it 50.
    EXPECT_EQ(readBack(expanded.get()), repeat({100, 100, 100, 128}, 1));

    // An explicit format wins over the default; Automatic keeps the image's own.
    auto packed = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(packed->initFromImage(rgb.get(), PixelFormat::RGB565));
    EXPECT_EQ(packed->getPixelFormat(), PixelFormat::RGB565);
    // 5 + 6 + 5 bits for red, green and blue.
    EXPECT_EQ(packed->getBitsPerPixel(), 16);
    auto own = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(own->initFromImage(rgb.get(), PixelFormat::Automatic));
    EXPECT_EQ(own->getPixelFormat(), PixelFormat::RGB888);

    Texture2D::setDefaultPixelFormat(PixelFormat::RGBA4444);
    auto fourBits = RefPtr<Texture2D>::adopt(new Texture2D());
    const bool made = fourBits->initFromImage(rgb.get());
    // Restored before the result is asserted, because a failing ASSERT leaves the test at once and
    // would leave RGBA4444 as the default for later tests.
    Texture2D::setDefaultPixelFormat(PixelFormat::RGBA8888);
    ASSERT_TRUE(made);
    EXPECT_EQ(fourBits->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(TextureTest, SizeLimitsAndShortDataAreRefused) {
    // Pixels wider than a picture may be never become an image, so they never
    // reach the GPU (whose own maximum is at least that wide here).
    const int sideLimit = image::pictureSideLimit();
    // Makes sure that the picture limit, and not the GPU's own, is the one being tested.
    ASSERT_GE(Configuration::instance()->maxTextureSize(), sideLimit);
    // One row of sideLimit + 1 pixels at 4 bytes each. The length is exactly right, so only the
    // width can be the reason for the refusal.
    std::vector<unsigned char> row(static_cast<std::size_t>(sideLimit + 1) * 4, 0xFF);
    auto wide = RefPtr<Image>::adopt(new Image());
    {
        LogCapture log;
        EXPECT_FALSE(wide->initFromRawPixels(row.data(), row.size(), sideLimit + 1, 1, 8));
        EXPECT_TRUE(log.contains("image data: picture of " + std::to_string(sideLimit + 1) +
                                 " x 1 pixels is too large to show"))
            << log.text();
    }
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    EXPECT_FALSE(texture->initFromImage(nullptr));
    // A refused null image leaves the texture without a size.
    EXPECT_EQ(texture->getPixelsWide(), 0);

    // The backend would read 2 x 2 x 4 bytes: 15 must be refused up front.
    const unsigned char pixels[16] = {};
    EXPECT_FALSE(texture->initFromData(pixels, 15, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 2, 2));
    // There are enough bytes for 2 x 2 pixels, so here it is the format that is refused.
    EXPECT_FALSE(texture->initFromData(pixels, 16, PixelFormat::ETC, PixelFormat::ETC, 2, 2));
    // A width of zero is refused even though data is supplied.
    EXPECT_FALSE(texture->initFromData(pixels, 16, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 0, 2));
    {
        // No GPU facts collected: the configuration reports no compressed format.
        LogCapture log;
        // A 4 x 4 DXT1 picture is a single 8-byte block, so 16 bytes are plenty and the refusal is
        // about missing support.
        EXPECT_FALSE(texture->initFromData(pixels, 16, PixelFormat::S3TC_DXT1, PixelFormat::S3TC_DXT1, 4, 4));
        EXPECT_TRUE(log.contains("supports no compressed texture format")) << log.text();
    }
    // The same object accepts valid data after all the refusals, so a failed attempt does not
    // spoil it.
    EXPECT_TRUE(texture->initFromData(pixels, 16, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 2, 2));
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(TextureTest, UpdateFromDataReplacesARectangleInside) {
    std::vector<unsigned char> black(4 * 4 * 4, 0);
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(texture->initFromData(black.data(), black.size(), PixelFormat::RGBA8888,
                                      PixelFormat::RGBA8888, 4, 4));
    const unsigned char red[2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255};
    // x 2, y 3, width 2, height 1: the right half of the last row.
    EXPECT_TRUE(texture->updateFromData(red, 2, 3, 2, 1));
    std::vector<uint8_t> pixels = readBack(texture.get());
    ASSERT_EQ(pixels.size(), 64u);
    // The rectangle starts at pixel 3 x 4 + 2 = 14, byte 56, and runs to the end at byte 64, which
    // is two pixels.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + (3 * 4 + 2) * 4, pixels.end()),
              repeat({255, 0, 0, 255}, 2));
    // The pixel just left of the rectangle, at byte 52, must still be black.
    EXPECT_EQ(pixels[(3 * 4 + 1) * 4], 0);

    // 3 + 2 = 5 columns, but the texture has only 4.
    EXPECT_FALSE(texture->updateFromData(red, 3, 3, 2, 1)) << "one column past the edge";
    // A negative position, an empty rectangle and null data are each refused too, and none of them
    // may leave a GL error.
    EXPECT_FALSE(texture->updateFromData(red, -1, 0, 1, 1));
    EXPECT_FALSE(texture->updateFromData(red, 0, 0, 0, 1));
    EXPECT_FALSE(texture->updateFromData(nullptr, 0, 0, 1, 1));
    EXPECT_EQ(context_->takeGLError(), 0u);
}

TEST_F(TextureTest, FilteringContentScaleAndAlphaTexture) {
    const unsigned char pixels[4 * 2 * 4] = {};
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(
        texture->initFromData(pixels, sizeof pixels, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 4, 2));
    // The cast is valid only because these tests run on the GL backend. It gives access to the
    // filter values really in use.
    auto* gl = static_cast<backend::Texture2DGL*>(texture->getBackendTexture());
    // Linear is the filter of a new texture, before either setter is called.
    EXPECT_EQ(gl->getParameters().magFilter, GL_LINEAR);

    texture->useNearestFilter();
    EXPECT_FALSE(texture->isAntiAliased());
    EXPECT_EQ(gl->getParameters().magFilter, GL_NEAREST);
    EXPECT_EQ(gl->getParameters().minFilter, GL_NEAREST);
    EXPECT_EQ(gl->getParameters().sAddressMode, GL_CLAMP_TO_EDGE) << "wrapping is left alone";
    texture->useLinearFilter();
    EXPECT_EQ(gl->getParameters().magFilter, GL_LINEAR);
    EXPECT_EQ(gl->getParameters().minFilter, GL_LINEAR);

    EXPECT_EQ(texture->getContentSize().width, 4.0f);
    // Content size is the pixel size divided by this factor: 4 x 2 pixels become 2 x 1, while the
    // size in pixels stays 4 wide.
    Texture2D::setContentScaleFactor(2.0f);
    EXPECT_EQ(texture->getContentSize().width, 2.0f);
    EXPECT_EQ(texture->getContentSize().height, 1.0f);
    EXPECT_EQ(texture->getContentSizeInPixels().width, 4.0f);
    // The checks above are EXPECTs, which carry on after a failure, so this reset is reached even
    // then.
    Texture2D::setContentScaleFactor(1.0f);

    EXPECT_FALSE(texture->hasAlphaTexture());
    // Setting null on a texture that has no alpha texture changes nothing.
    texture->setAlphaTexture(nullptr);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    auto alpha = RefPtr<Texture2D>::adopt(new Texture2D());
    texture->setAlphaTexture(alpha.get());
    EXPECT_TRUE(texture->hasAlphaTexture());
    // Having an alpha texture is enough to make the texture report premultiplied alpha, which it
    // did not before.
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // One reference belongs to the local pointer and one to the texture, which keeps its alpha
    // texture alive.
    EXPECT_EQ(alpha->getReferenceCount(), 2u);
}

}  // namespace
}  // namespace engine
