#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/2d/Node.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/base/Mat4.h"
#include "engine/base/Rect.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/Vertex2D.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;

// A node that draws one textured rectangle: a region of a texture (possibly
// stored turned by 90 degrees, possibly trimmed of transparent margins) kept
// as a four-vertex quad in the sprite's own space. Each frame a visible
// sprite queues one triangles command with that quad; the renderer moves the
// vertices by the model-view on the CPU, so the program's matrix uniform
// only carries the projection. A sprite holds one reference on its texture,
// its frame and its program state; the texture stays in the cache after the
// sprite is gone. Main thread only, with the GL context current.
class Sprite : public Node, public TextureProtocol {
public:
    enum class RenderMode : int { Quad = 0, Polygon = 1, NineSlice = 2, BatchQuad = 3 };

    static constexpr int kInvalidAtlasIndex = -1;

    // A sprite showing the 2 x 2 white picture with an empty region.
    static Sprite* create();
    // The whole picture of the file, loaded through the director's texture
    // cache. None (with the cache's log line) for an empty name or a file
    // that cannot be found or decoded.
    static Sprite* create(const std::string& file);
    static Sprite* createFromTexture(Texture2D* texture);
    static Sprite* createFromTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    // --- node operations ---
    ~Sprite() override;
    std::string getDescription() const override;

    using Node::setPosition;
    using Node::setScale;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setScale(float sx, float sy) override;
    void setScale(float s) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float z) override;
    void setSkewX(float degrees) override;
    void setSkewY(float degrees) override;
    void setRotation(float degrees) override;
    void setRotation3D(const Vec3& degrees) override;
    void setSkewRotationX(float degrees) override;
    void setSkewRotationY(float degrees) override;
    void setVisible(bool visible) override;
    void setAnchorPoint(const Vec2& anchor) override;
    void setContentSize(const Size& size) override;

    using Node::addChild;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenAndCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortChildren() override;

    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    void updateTransform() override;
    void setOpacityTintsColor(bool tints) override;
    bool opacityTintsColor() const override;
    void setProgramState(backend::ProgramState* state) override;
    bool init() override;
    void updateColor() override;

    // --- sprite operations, in slot order ---
    virtual SpriteBatchNode* getBatchNode() const;
    // None leaves batch mode: the sprite draws itself again.
    virtual void setBatchNode(SpriteBatchNode* batchNode);
    // The whole picture of the file (the 2 x 2 white one, with an empty
    // region, when it cannot be loaded).
    virtual void setTexture(const std::string& file);
    // The region of the texture shown (points, origin at the texture's
    // top-left; with rotated, the size is the unturned size); the content
    // size becomes untrimmedSize.
    virtual void setTextureRegion(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setTextureRegion(const Rect& rect);
    virtual void setVertexRect(const Rect& rect);
    // The stretchable centre as a fraction of the texture region, origin at
    // the region's top-left as the picture is seen. Anything but (0, 0, 1, 1)
    // draws the sprite as nine slices whose corners keep their size; (0, 0,
    // 1, 1) goes back to one quad. Quad and nine-slice modes only.
    virtual void setStretchRectUnit(const Rect& rect);
    virtual const Rect& getStretchRectUnit() const;
    // The same in points of the texture region.
    virtual void setStretchRect(const Rect& rect);
    virtual Rect getStretchRect() const;
    virtual void setSpriteFrame(SpriteFrame* frame);
    // Looks the frame up in the sprite frame cache; nothing (with a log line)
    // when no frame has that name.
    virtual void setSpriteFrame(const std::string& name);
    virtual bool showsFrame(SpriteFrame* frame) const;
    // The frame shown; a new (autoreleased) one describing the current
    // region when the sprite was not made from a frame.
    virtual SpriteFrame* getSpriteFrame() const;
    // Named animations are not part of this engine: logs and changes nothing.
    virtual void showAnimationFrame(const std::string& animationName, unsigned int frameIndex);
    virtual bool isDirty() const;
    virtual void setDirty(bool dirty);
    virtual bool initFromTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initFromTexture(Texture2D* texture, const Rect& rect);
    virtual bool initFromTexture(Texture2D* texture);
    // Draws the triangles of info (their file is loaded through the cache).
    virtual bool initFromPolygon(const PolygonInfo& info);
    virtual bool initFromSpriteFrame(SpriteFrame* frame);
    virtual bool initFromFrameName(const std::string& name);
    virtual bool initFromFile(const std::string& file, const Rect& rect);
    virtual bool initFromFile(const std::string& file);
    virtual void setVertexLayout();
    // A program built from the two sources (false with a log line when they
    // do not compile or link).
    virtual bool setProgramFromSource(const std::string& vertexSource, const std::string& fragmentSource);
    virtual void computeTexCoords(const Rect& rect, Quad2D* quad) const;
    virtual void computeTexCoords(const Rect& rect);
    virtual void computeVertexCoords(const Rect& rect, Quad2D* quad);
    virtual void refreshBlend();
    virtual void markReorderDeep();
    virtual void markDirtyDeep(bool dirty);
    virtual void flipX();
    virtual void flipY();
    virtual void refreshProgramTexture();

    // --- texture protocol ---
    void setBlendFunc(const backend::BlendFunc& blendFunc) override;
    const backend::BlendFunc& getBlendFunc() const override;
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;

    // --- plain accessors ---
    void setFlippedX(bool flipped);
    bool isFlippedX() const { return flippedX_; }
    void setFlippedY(bool flipped);
    bool isFlippedY() const { return flippedY_; }
    // With stretching off, a content size other than the picture's size
    // keeps the picture at its size, centred.
    void setStretchEnabled(bool enabled);
    bool isStretchEnabled() const { return stretchEnabled_; }

    const Quad2D& getQuad() const { return quad_; }
    const PolygonInfo& getPolygonInfo() const { return polyInfo_; }
    const Rect& getTextureRect() const { return rect_; }
    bool isTextureRectRotated() const { return rectRotated_; }
    const Vec2& getOffsetPosition() const { return offsetPosition_; }
    const Vec2& getStretchFactor() const { return stretchFactor_; }
    const Size& getUntrimmedSize() const { return untrimmedSize_; }
    RenderMode getRenderMode() const { return renderMode_; }
    int getAtlasIndex() const { return atlasIndex_; }
    void setAtlasIndex(int index) { atlasIndex_ = index; }
    const Mat4& getTransformToBatch() const { return transformToBatch_; }
    bool isInsideBounds() const { return insideBounds_; }
    const std::string& getFileName() const { return fileName_; }
    // 0: made from an image file, 1: from a sprite frame name.
    int getFileType() const { return fileType_; }

protected:
    Sprite();

private:
    void markDirtyAfterGeometryChange();
    void updateStretchFactor();
    void updatePolygon();
    void fillNineSlice();
    // The region's corners in texture coordinates, with flips applied.
    void texCoordBounds(const Rect& rect, Texture2D* texture, float* left, float* right, float* top,
                        float* bottom) const;
    void applyProjection();

    SpriteBatchNode* batchNode_ = nullptr;  // not retained: the batch node owns the sprite
    int atlasIndex_ = kInvalidAtlasIndex;
    bool dirty_ = false;
    bool recursiveDirty_ = false;
    Mat4 transformToBatch_;

    backend::BlendFunc blendFunc_ = backend::BlendFunc::ALPHA_PREMULTIPLIED;
    RefPtr<Texture2D> texture_;
    RefPtr<SpriteFrame> spriteFrame_;
    TrianglesCommand trianglesCommand_;
    backend::UniformLocation mvpMatrixLocation_;
    backend::UniformLocation textureLocation_;
    backend::UniformLocation alphaTextureLocation_;

    Rect rect_;
    bool rectRotated_ = false;
    Rect centerRectNormalized_{0.0f, 0.0f, 1.0f, 1.0f};
    RenderMode renderMode_ = RenderMode::Quad;
    Vec2 stretchFactor_{1.0f, 1.0f};
    Size untrimmedSize_;
    Vec2 offsetPosition_;
    Vec2 unflippedOffsetPositionFromCenter_;

    Quad2D quad_{};
    // 4 x 4 grid, rows from the bottom, and its 54 indices; only in nine-slice mode.
    std::unique_ptr<Vertex2D[]> nineSliceVertices_;
    std::unique_ptr<unsigned short[]> nineSliceIndices_;
    PolygonInfo polyInfo_;

    bool opacityModifyRGB_ = false;
    bool flippedX_ = false;
    bool flippedY_ = false;
    bool insideBounds_ = true;
    std::string fileName_;
    int fileType_ = 0;
    bool stretchEnabled_ = true;
};

}  // namespace engine
