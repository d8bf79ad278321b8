#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/base/Rect.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/PixelFormatInfo.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

namespace backend {
class Texture2DBackend;
class TextureBackend;
}  // namespace backend

// A 2D picture on the GPU: owns one backend texture, converts pixels to the
// format it is asked to render in and uploads them. Made by the texture
// cache from images, or directly from pixel data.
//
// Main thread only, with the GL context current (construction already
// creates the backend texture).
class Texture2D : public Ref {
public:
    Texture2D();
    ~Texture2D() override;

    // initFromImage(image, default pixel format).
    bool initFromImage(Image* image);
    // Uploads the image, converted to format (None or Automatic: the image's
    // own). False for a null image, an image larger than the GPU's maximum
    // texture size, or a failed upload.
    bool initFromImage(Image* image, backend::PixelFormat format);
    // One level of width x height imageFormat pixels, converted to renderFormat
    // when the converter knows the pair.
    bool initFromData(const void* data, std::size_t length, backend::PixelFormat imageFormat,
                      backend::PixelFormat renderFormat, int width, int height);
    // count levels, each half the size of the one before (never below 1).
    // False without levels, for a format outside the table, for compressed
    // data the GPU cannot take, or for a level shorter than its size needs.
    bool initFromMipmaps(const Image::MipmapLevel* levels, int count, backend::PixelFormat imageFormat,
                         backend::PixelFormat renderFormat, int width, int height,
                         bool premultiplied = false);
    // Replaces a rectangle of level 0 with pixels in the texture's format.
    // False without a backend texture, for a non-positive size or a rectangle
    // reaching outside the texture.
    bool updateFromData(const void* data, int x, int y, int width, int height);

    // Nearest sampling (the switch happens only while anti-aliased), and back.
    void useNearestFilter();
    void useLinearFilter();
    bool isAntiAliased() const { return antiAliased_; }

    // A second texture carrying the alpha of this one; marks this texture as
    // premultiplied. Null is ignored.
    void setAlphaTexture(Texture2D* texture);
    Texture2D* getAlphaTexture() const { return alphaTexture_.get(); }
    bool hasAlphaTexture() const;

    backend::PixelFormat getPixelFormat() const { return pixelFormat_; }
    // 0 for Automatic and None, else the format table's value.
    int getBitsPerPixel() const;
    int getPixelsWide() const { return pixelsWide_; }
    int getPixelsHigh() const { return pixelsHigh_; }
    // Size in points: pixels divided by the content scale factor.
    Size getContentSize() const;
    const Size& getContentSizeInPixels() const { return contentSize_; }
    float getMaxS() const { return maxS_; }
    float getMaxT() const { return maxT_; }
    void setMaxS(float maxS) { maxS_ = maxS; }
    void setMaxT(float maxT) { maxT_ = maxT; }
    bool hasPremultipliedAlpha() const { return premultiplied_; }
    bool hasMipmaps() const { return hasMipmaps_; }
    bool isValid() const { return valid_; }
    const std::string& getFilePath() const { return filePath_; }

    // Stretchable area of a nine-patch picture (in pixels of the picture
    // without its marker border); absent until set.
    void setNinePatchInsets(const Rect& insets);
    bool hasNinePatchInfo() const { return ninePatchInsets_ != nullptr; }
    Rect getNinePatchInsets() const { return ninePatchInsets_ ? *ninePatchInsets_ : Rect::ZERO; }

    backend::TextureBackend* getBackendTexture() const;

    // Format initFromImage(image) renders in; process-wide, RGBA8888 at start.
    static void setDefaultPixelFormat(backend::PixelFormat format);
    static backend::PixelFormat getDefaultPixelFormat();
    // Points-to-pixels factor of getContentSize(). The director keeps it in
    // step with its own content scale; 1 at start.
    static void setContentScaleFactor(float scale);
    static float getContentScaleFactor();
    // The formats a texture can be made in.
    static const PixelFormatInfoMap& getPixelFormatInfoMap() { return pixelFormatInfoMap(); }

private:
    void applySampler(backend::SamplerFilter mag, backend::SamplerFilter min);

    backend::PixelFormat pixelFormat_ = backend::PixelFormat::Automatic;
    int pixelsWide_ = 0;
    int pixelsHigh_ = 0;
    RefPtr<backend::Texture2DBackend> texture_;
    float maxS_ = 0.0f;
    float maxT_ = 0.0f;
    Size contentSize_;
    bool premultiplied_ = false;
    bool hasMipmaps_ = false;
    bool antiAliased_ = true;
    std::unique_ptr<Rect> ninePatchInsets_;
    bool valid_ = true;
    std::string filePath_;
    RefPtr<Texture2D> alphaTexture_;
};

}  // namespace engine
