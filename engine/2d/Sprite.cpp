/*
 * Draws a textured picture as a plain quad, a nine-slice grid or a polygon, with renderMode_
 * choosing between them. Setting a region stores its rect and sizes, then updateStretchFactor and
 * updatePolygon turn them into vertices and texture coordinates, and polyInfo_ holds the triangles
 * that draw hands to the renderer. The texture has to be set before the region, because the
 * coordinates are fractions of its pixel size. In batch mode the sprite submits nothing itself;
 * dirty flags and transformToBatch_ carry its state instead.
 */
#include "engine/2d/Sprite.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <utility>

#include "engine/2d/Camera.h"
#include "engine/2d/Director.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/2d/VertexColor.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/TextureBackend.h"

namespace engine {

namespace {

// A 4 x 4 grid of points makes 3 x 3 cells, and nine cells of two triangles need 9 * 6 = 54
// indices.
constexpr int kNineSliceVertexCount = 16;
constexpr int kNineSliceIndexCount = 54;

float contentScaleFactor() {
    Director* director = Director::instance();
    return director ? director->getContentScale() : 1.0f;
}

// content / untrimmed per axis, never negative. A zero-sized picture (a
// sprite without a region) keeps factor 1 instead of dividing by zero, so
// its quad stays a point rather than turning into NaNs.
float quadStretch(float content, float untrimmed) {
    if (untrimmed <= 0.0f) return 1.0f;
    return std::max(0.0f, content / untrimmed);
}

// How much the centre slice grows so that the whole spans content, the
// corners keeping their size; 1 when there is no centre to stretch.
float sliceStretch(float content, float untrimmed, float rect, float centreOrigin, float centreSize) {
    const float centre = centreSize * rect;
    if (centre <= 0.0f) return 1.0f;
    // Trimmed margin and both outer slices count as fixed. With content 200, untrimmed and rect
    // 100, centre origin 0.2 and size 0.5, the centre is 50 and the fixed part 20 + 30 = 50, so
    // the centre grows by (200 - 50) / 50 = 3. Content smaller than the fixed part clamps to 0:
    // the centre vanishes, but the outer slices do not shrink.
    const float fixed = (untrimmed - rect) + centreOrigin * rect + (1.0f - centreOrigin - centreSize) * rect;
    return std::max(0.0f, (content - fixed) / centre);
}

}  // namespace

// ---------------------------------------------------------------- creation

Sprite* Sprite::create() {
    // The caller gets an autoreleased sprite and has to retain it or add it to a parent to keep
    // it. A failed allocation and a failed init share the exit below, as deleting null does
    // nothing. The other create functions work the same way.
    Sprite* sprite = new (std::nothrow) Sprite();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* sprite = new (std::nothrow) Sprite();
    if (sprite && sprite->initFromFile(file)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createFromTexture(Texture2D* texture) {
    Sprite* sprite = new (std::nothrow) Sprite();
    if (sprite && sprite->initFromTexture(texture)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createFromTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    Sprite* sprite = new (std::nothrow) Sprite();
    if (sprite && sprite->initFromTexture(texture, rect, rotated)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite::Sprite() {
    // polyInfo_ needs the quad from the start: setting a texture during init can reach
    // updateColor, which walks its triangles, before updatePolygon has run for the first time.
    polyInfo_.setQuad(&quad_);
}

Sprite::~Sprite() = default;

bool Sprite::init() {
    // A null texture makes setTexture fall back to the cache's white texture. The empty region
    // keeps the quad a single point, even after setContentSize, until a region is set.
    return initFromTexture(nullptr, Rect::ZERO, false);
}

bool Sprite::initFromFile(const std::string& file) {
    if (file.empty()) {
        log("Sprite: no image file name given");
        return false;
    }
    fileName_ = file;
    fileType_ = 0;
    TextureCache* cache = director_ ? director_->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(file) : nullptr;
    if (texture == nullptr) {
        log("Sprite: no texture for \"%s\"; the sprite is not made", file.c_str());
        return false;
    }
    return initFromTexture(texture, Rect(Vec2(), texture->getContentSize()));
}

bool Sprite::initFromFile(const std::string& file, const Rect& rect) {
    if (file.empty()) {
        log("Sprite: no image file name given");
        return false;
    }
    fileName_ = file;
    fileType_ = 0;
    TextureCache* cache = director_ ? director_->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(file) : nullptr;
    if (texture == nullptr) {
        log("Sprite: no texture for \"%s\"; the sprite is not made", file.c_str());
        return false;
    }
    return initFromTexture(texture, rect);
}

bool Sprite::initFromTexture(Texture2D* texture) {
    Rect rect;
    if (texture) rect.size = texture->getContentSize();
    return initFromTexture(texture, rect, false);
}

bool Sprite::initFromTexture(Texture2D* texture, const Rect& rect) {
    return initFromTexture(texture, rect, false);
}

bool Sprite::initFromTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!Node::init()) return false;

    // The flags are lowered for the setup and raised again at the end, so a new sprite starts
    // dirty and its first updateTransform in batch mode computes the matrix.
    batchNode_ = nullptr;
    recursiveDirty_ = false;
    setDirty(false);
    flippedX_ = false;
    flippedY_ = false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    offsetPosition_ = Vec2();

    quad_ = Quad2D{};
    // White until updateColor runs; setTexture below triggers that only when the opacity mode
    // changes.
    quad_.tl.colors = quad_.bl.colors = quad_.tr.colors = quad_.br.colors = Rgba8::WHITE;

    setTexture(texture);
    setTextureRegion(rect, rotated, rect.size);
    setBatchNode(nullptr);

    recursiveDirty_ = true;
    setDirty(true);
    return true;
}

bool Sprite::initFromPolygon(const PolygonInfo& info) {
    TextureCache* cache = director_ ? director_->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(info.getFilename()) : nullptr;
    if (texture == nullptr) {
        log("Sprite: no texture for the polygon's file \"%s\"", info.getFilename().c_str());
        return false;
    }
    // The quad set up here is replaced by the polygon just after. The mode has to change after
    // this call, because initFromTexture ends in setBatchNode, which puts any mode but NineSlice
    // back to Quad.
    if (!initFromTexture(texture)) return false;
    polyInfo_ = info;
    renderMode_ = RenderMode::Polygon;
    // The polygon's rect is divided by the content scale: 200 pixels at scale 2 give a content
    // width of 100.
    Node::setContentSize(info.getRect().size / contentScaleFactor());
    // Earlier colour updates reached only the quad, so the polygon's own vertices are coloured
    // now.
    updateColor();
    return true;
}

bool Sprite::initFromSpriteFrame(SpriteFrame* frame) {
    if (frame == nullptr) {
        log("Sprite: no sprite frame given");
        return false;
    }
    bool ok = initFromTexture(frame->getTexture(), frame->getRect(), frame->isRotated());
    // The first call sized the sprite to the trimmed rect; this one applies the frame's offset,
    // original size and anchor point, which initFromTexture knows nothing about.
    setSpriteFrame(frame);
    return ok;
}

bool Sprite::initFromFrameName(const std::string& name) {
    if (name.empty()) {
        log("Sprite: no sprite frame name given");
        return false;
    }
    fileName_ = name;
    // fileType_ tells how fileName_ is to be read: 1 for a sprite frame name, 0 for an image file.
    fileType_ = 1;
    SpriteFrame* frame = SpriteFrameCache::instance()->getSpriteFrameByName(name);
    if (frame == nullptr) {
        log("Sprite: no sprite frame named \"%s\"", name.c_str());
        return false;
    }
    return initFromSpriteFrame(frame);
}

// ---------------------------------------------------------------- description

std::string Sprite::getDescription() const {
    char text[96];
    const void* id = texture_ ? static_cast<const void*>(texture_->getBackendTexture()) : nullptr;
    std::snprintf(text, sizeof text, "<Sprite | Tag = %d, TextureID = %p>", tag_, id);
    return text;
}

// ---------------------------------------------------------------- geometry setters

// Only sprites drawn by a batch node read these flags: their batch rebuilds
// their quads from them.
void Sprite::markDirtyAfterGeometryChange() {
    // A raised flag means the sprites below were marked already, so several setters in a row walk
    // the children once. updateTransform lowers it only in batch mode; a sprite that draws itself
    // keeps it after init and returns here.
    if (recursiveDirty_) return;
    recursiveDirty_ = true;
    setDirty(true);
    for (Node* child : children_) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) sprite->markDirtyDeep(true);
    }
}

void Sprite::setScaleX(float s) {
    Node::setScaleX(s);
    markDirtyAfterGeometryChange();
}

void Sprite::setScaleY(float s) {
    Node::setScaleY(s);
    markDirtyAfterGeometryChange();
}

void Sprite::setScale(float sx, float sy) {
    Node::setScale(sx, sy);
    markDirtyAfterGeometryChange();
}

void Sprite::setScale(float s) {
    Node::setScale(s);
    markDirtyAfterGeometryChange();
}

void Sprite::setPosition(float x, float y) {
    Node::setPosition(x, y);
    markDirtyAfterGeometryChange();
}

void Sprite::setPositionZ(float z) {
    Node::setPositionZ(z);
    markDirtyAfterGeometryChange();
}

void Sprite::setSkewX(float degrees) {
    Node::setSkewX(degrees);
    markDirtyAfterGeometryChange();
}

void Sprite::setSkewY(float degrees) {
    Node::setSkewY(degrees);
    markDirtyAfterGeometryChange();
}

void Sprite::setRotation(float degrees) {
    Node::setRotation(degrees);
    markDirtyAfterGeometryChange();
}

void Sprite::setRotation3D(const Vec3& degrees) {
    Node::setRotation3D(degrees);
    markDirtyAfterGeometryChange();
}

void Sprite::setSkewRotationX(float degrees) {
    Node::setSkewRotationX(degrees);
    markDirtyAfterGeometryChange();
}

void Sprite::setSkewRotationY(float degrees) {
    Node::setSkewRotationY(degrees);
    markDirtyAfterGeometryChange();
}

void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    markDirtyAfterGeometryChange();
}

void Sprite::setAnchorPoint(const Vec2& anchor) {
    Node::setAnchorPoint(anchor);
    markDirtyAfterGeometryChange();
}

void Sprite::setContentSize(const Size& size) {
    Node::setContentSize(size);
    // Only contentSize_ has changed. untrimmedSize_ still describes the picture, and the ratio of
    // the two becomes the stretch, so the factor has to be renewed before the vertices are.
    updateStretchFactor();
    updatePolygon();
}

// ---------------------------------------------------------------- children

void Sprite::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child == nullptr) return;
    if (renderMode_ == RenderMode::BatchQuad && dynamic_cast<Sprite*>(child) == nullptr) {
        log("Sprite: a sprite drawn by a batch node takes only sprites as children");
        return;
    }
    // This goes before the base call because markReorderDeep returns at once when this sprite's
    // flag is up. If the base call raised the flag first, the ancestors would not hear of the
    // change.
    if (renderMode_ == RenderMode::BatchQuad) markReorderDeep();
    Node::addChild(child, localZOrder, name);
}

void Sprite::addChild(Node* child, int localZOrder, int tag) {
    if (child == nullptr) return;
    if (renderMode_ == RenderMode::BatchQuad && dynamic_cast<Sprite*>(child) == nullptr) {
        log("Sprite: a sprite drawn by a batch node takes only sprites as children");
        return;
    }
    if (renderMode_ == RenderMode::BatchQuad) markReorderDeep();
    Node::addChild(child, localZOrder, tag);
}

void Sprite::removeChild(Node* child, bool cleanup) {
    if (renderMode_ == RenderMode::BatchQuad) markReorderDeep();
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenAndCleanup(bool cleanup) {
    if (renderMode_ == RenderMode::BatchQuad) markReorderDeep();
    Node::removeAllChildrenAndCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int localZOrder) {
    if (child == nullptr) return;
    if (renderMode_ == RenderMode::BatchQuad && !reorderChildDirty_) markReorderDeep();
    Node::reorderChild(child, localZOrder);
}

// Same order as a node's children, but a sprite's order does not concern the
// event dispatcher.
void Sprite::sortChildren() {
    if (!reorderChildDirty_) return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    reorderChildDirty_ = false;
}

void Sprite::markReorderDeep() {
    if (reorderChildDirty_) return;
    reorderChildDirty_ = true;
    // Climbs through the unbroken chain of batched sprites and stops at the first parent that is
    // not one, such as the batch node itself. For a batched grandparent, parent and this sprite,
    // all three end up flagged.
    for (Node* node = parent_; node != nullptr; node = node->getParent()) {
        auto* sprite = dynamic_cast<Sprite*>(node);
        if (sprite == nullptr || sprite->renderMode_ != RenderMode::BatchQuad) break;
        sprite->reorderChildDirty_ = true;
    }
}

void Sprite::markDirtyDeep(bool dirty) {
    // There is no early return here, unlike in markDirtyAfterGeometryChange: both flags are
    // written through the whole sprite subtree, and false lowers them. A child that is not a
    // sprite ends the walk on its branch.
    recursiveDirty_ = dirty;
    setDirty(dirty);
    for (Node* child : children_) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) sprite->markDirtyDeep(dirty);
    }
}

bool Sprite::isDirty() const {
    return dirty_;
}

void Sprite::setDirty(bool dirty) {
    dirty_ = dirty;
    // Only raising the flag asks for a new frame; lowering it just records that the work is done.
    if (dirty) Director::markSceneDirty();
}

// ---------------------------------------------------------------- batch mode

SpriteBatchNode* Sprite::getBatchNode() const {
    return batchNode_;
}

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
    batchNode_ = batchNode;
    Director::markSceneDirty();
    if (batchNode_ == nullptr) {
        // Nine slices survive leaving a batch; the other modes, Polygon included, become a plain
        // quad.
        if (renderMode_ != RenderMode::NineSlice) renderMode_ = RenderMode::Quad;
        atlasIndex_ = kInvalidAtlasIndex;
        recursiveDirty_ = false;
        setDirty(false);

        // The corners are laid out again from the last offset and the region's size: offset (5, 5)
        // with a 40 x 30 region puts the top right corner at (45, 35).
        const float x1 = offsetPosition_.x;
        const float y1 = offsetPosition_.y;
        const float x2 = x1 + rect_.size.width;
        const float y2 = y1 + rect_.size.height;
        quad_.bl.vertices = Vec3(x1, y1, 0.0f);
        quad_.br.vertices = Vec3(x2, y1, 0.0f);
        quad_.tl.vertices = Vec3(x1, y2, 0.0f);
        quad_.tr.vertices = Vec3(x2, y2, 0.0f);
    } else {
        renderMode_ = RenderMode::BatchQuad;
        // The identity is a placeholder until updateTransform finds the sprite dirty.
        transformToBatch_ = Mat4::IDENTITY;
    }
}

void Sprite::updateTransform() {
    if (renderMode_ == RenderMode::BatchQuad && isDirty()) {
        // Position in the batch's space: the batch node draws the quad with
        // its own transform, so the sprite's chain up to it is folded in here.
        auto* parentSprite = dynamic_cast<Sprite*>(parent_);
        // The parent's matrix has to be current, so parents must be updated before their children.
        // With plain translations, a parent moved by 100 and a child moved by 10 put the child at
        // 110 in batch space.
        if (parentSprite && parentSprite->renderMode_ == RenderMode::BatchQuad)
            transformToBatch_ = parentSprite->transformToBatch_ * localToParentMatrix();
        else
            transformToBatch_ = localToParentMatrix();
        recursiveDirty_ = false;
        setDirty(false);
    }
    // The base call comes last, so whatever it does for the children finds this sprite's matrix
    // already renewed.
    Node::updateTransform();
}

// ---------------------------------------------------------------- texture

void Sprite::setTexture(const std::string& file) {
    TextureCache* cache = director_ ? director_->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(file) : nullptr;
    // When the file gives no texture, this null selects the white texture, and the empty rect
    // below shrinks the quad to a point, so nothing shows. The file name is recorded in either
    // case.
    setTexture(texture);
    fileName_ = file;
    fileType_ = 0;
    Rect rect;
    if (texture) rect.size = texture->getContentSize();
    setTextureRegion(rect);
}

void Sprite::setTexture(Texture2D* texture) {
    using backend::ProgramType;
    const ProgramType wanted = texture && texture->hasAlphaTexture() ? ProgramType::SEPARATE_ALPHA_TEXTURE
                                                                     : ProgramType::POSITION_TEXTURE_COLOR;
    // A sprite whose program already has the wanted type keeps its program state, and with it the
    // uniforms set there. A texture with a separate alpha texture needs the program that samples
    // both. If the built-in program is missing, the previous state stays.
    if (!programState_ || programState_->getProgram()->getProgramType() != wanted) {
        backend::Program* program = backend::ProgramCache::getInstance()->builtinProgram(wanted);
        if (program) {
            auto state = RefPtr<backend::ProgramState>::adopt(new backend::ProgramState(program));
            setProgramState(state.get());
        } else {
            log("Sprite: the built-in program %d is missing", static_cast<int>(wanted));
        }
    }

    if (texture == nullptr) {
        TextureCache* cache = director_ ? director_->getTextureCache() : nullptr;
        texture = cache ? cache->getWhiteTexture() : nullptr;
    }

    // A batched sprite keeps its texture and blending. For the others the blend function is
    // derived again from the texture on each call, so a custom setBlendFunc has to come after
    // setTexture.
    if (renderMode_ != RenderMode::BatchQuad) {
        if (texture_ != texture) texture_ = texture;
        refreshBlend();
    }
    // A new program state was given the old texture by setProgramState above, before texture_
    // changed, so the binding has to be repeated.
    refreshProgramTexture();
    Director::markSceneDirty();
}

Texture2D* Sprite::getTexture() const {
    return texture_.get();
}

void Sprite::refreshProgramTexture() {
    // Both setProgramState and setTexture call this, and whichever comes first may find the other
    // half absent. The later call then does the binding. Slot 0 takes the picture, slot 1 the
    // separate alpha texture if there is one.
    if (!programState_ || !texture_ || texture_->getBackendTexture() == nullptr) return;
    programState_->setTexture(textureLocation_, 0, texture_->getBackendTexture());
    Texture2D* alpha = texture_->getAlphaTexture();
    if (alpha && alpha->getBackendTexture())
        programState_->setTexture(alphaTextureLocation_, 1, alpha->getBackendTexture());
}

void Sprite::refreshBlend() {
    trianglesCommand_.getPipelineDescriptor().blendDescriptor.blendEnabled = true;
    // With premultiplied alpha the blend no longer scales the source colour by its alpha, so
    // opacity has to be worked into the vertex RGB as well. Without it the blend does that
    // scaling, and doing both would darken the picture.
    if (texture_ && texture_->hasPremultipliedAlpha()) {
        blendFunc_ = backend::BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityTintsColor(true);
    } else {
        blendFunc_ = backend::BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityTintsColor(false);
    }
}

void Sprite::setBlendFunc(const backend::BlendFunc& blendFunc) {
    blendFunc_ = blendFunc;
    Director::markSceneDirty();
}

const backend::BlendFunc& Sprite::getBlendFunc() const {
    return blendFunc_;
}

// ---------------------------------------------------------------- program

void Sprite::setProgramState(backend::ProgramState* state) {
    if (programState_.get() != state) programState_ = state;
    // The draw command holds a plain pointer to the state, so it must follow every change,
    // including a change to null.
    trianglesCommand_.getPipelineDescriptor().programState = programState_.get();
    Director::markSceneDirty();
    if (!programState_) return;

    // Locations belong to one program and have to be looked up again for another. The texture and
    // projection calls below use them, so the lookup comes first.
    mvpMatrixLocation_ = programState_->getUniformLocation(backend::BuiltinUniform::MVP_MATRIX);
    textureLocation_ = programState_->getUniformLocation(backend::BuiltinUniform::TEXTURE);
    alphaTextureLocation_ = programState_->getUniformLocation(backend::BuiltinUniform::TEXTURE1);
    setVertexLayout();
    refreshProgramTexture();
    applyProjection();
}

void Sprite::applyProjection() {
    // draw repeats this each time, because Scene::render loads a different view-projection matrix
    // for each camera. The sprite's own transform is not included; it travels with the triangles
    // command.
    if (!programState_ || !mvpMatrixLocation_.isValid() || director_ == nullptr) return;
    const Mat4& projection = director_->getMatrix(Director::MatrixStackType::Projection);
    programState_->setUniform(mvpMatrixLocation_, projection.m, sizeof projection.m);
}

void Sprite::setVertexLayout() {
    if (!programState_) return;
    using backend::BuiltinAttribute;
    using backend::VertexFormat;
    backend::VertexLayout* layout = programState_->getVertexLayout();
    layout->setAttribute("a_position", programState_->getAttributeLocation(BuiltinAttribute::POSITION),
                         VertexFormat::Float3, offsetof(Vertex2D, vertices), false);
    layout->setAttribute("a_texCoord", programState_->getAttributeLocation(BuiltinAttribute::TEXCOORD),
                         VertexFormat::Float2, offsetof(Vertex2D, texCoords), false);
    // Colours are four bytes per vertex, normalized for the shader so that 255 arrives as 1.0.
    // Positions and texture coordinates are floats and pass unchanged.
    layout->setAttribute("a_color", programState_->getAttributeLocation(BuiltinAttribute::COLOR),
                         VertexFormat::UByte4, offsetof(Vertex2D, colors), true);
    layout->setLayout(sizeof(Vertex2D));
}

bool Sprite::setProgramFromSource(const std::string& vertexSource, const std::string& fragmentSource) {
    auto program = RefPtr<backend::Program>::adopt(
        backend::Device::instance()->newProgram(vertexSource, fragmentSource));
    // programState_ is not touched until the new program exists, so a failed build changes nothing
    // on screen.
    if (!program) {
        log("Sprite: the program does not build; the sprite keeps its own");
        return false;
    }
    auto state = RefPtr<backend::ProgramState>::adopt(new backend::ProgramState(program.get()));
    setProgramState(state.get());
    return true;
}

// ---------------------------------------------------------------- region and quad

void Sprite::setTextureRegion(const Rect& rect) {
    setTextureRegion(rect, false, rect.size);
}

void Sprite::setTextureRegion(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    rectRotated_ = rotated;
    // The base setter is called directly, because the sprite's own would rebuild the quad from a
    // half-changed region. Content and untrimmed size end up equal, so a new region discards an
    // earlier stretch. An 80 x 60 region trimmed from 100 x 100 gives a content size of 100 x 100.
    Node::setContentSize(untrimmedSize);
    untrimmedSize_ = untrimmedSize;
    setVertexRect(rect);
    updateStretchFactor();
    updatePolygon();
}

void Sprite::setVertexRect(const Rect& rect) {
    rect_ = rect;
}

void Sprite::updateStretchFactor() {
    // For a quad the factor scales the whole picture: content 200 over untrimmed 100 gives 2. For
    // nine slices it applies to the centre alone. The remaining modes leave the old factor in
    // place.
    if (renderMode_ == RenderMode::Quad) {
        stretchFactor_ = Vec2(quadStretch(contentSize_.width, untrimmedSize_.width),
                              quadStretch(contentSize_.height, untrimmedSize_.height));
    } else if (renderMode_ == RenderMode::NineSlice) {
        const Rect& c = centerRectNormalized_;
        // The centre rect is given from the top; the grid is built from the bottom.
        const float fromBottom = 1.0f - c.origin.y - c.size.height;
        stretchFactor_ = Vec2(sliceStretch(contentSize_.width, untrimmedSize_.width, rect_.size.width,
                                           c.origin.x, c.size.width),
                              sliceStretch(contentSize_.height, untrimmedSize_.height, rect_.size.height,
                                           fromBottom, c.size.height));
    }
}

void Sprite::updatePolygon() {
    if (renderMode_ == RenderMode::Quad || renderMode_ == RenderMode::BatchQuad) {
        Rect vertexRect;
        // Stretching scales the region by the factor. Without it the picture keeps its size and is
        // centred: one 100 wide in a content width of 200 runs from 50 to 150.
        if (stretchEnabled_) {
            vertexRect =
                Rect(0.0f, 0.0f, rect_.size.width * stretchFactor_.x, rect_.size.height * stretchFactor_.y);
        } else {
            vertexRect = Rect((contentSize_.width - untrimmedSize_.width) / 2.0f,
                              (contentSize_.height - untrimmedSize_.height) / 2.0f, rect_.size.width,
                              rect_.size.height);
        }
        computeTexCoords(rect_, &quad_);
        computeVertexCoords(vertexRect, &quad_);
        polyInfo_.setQuad(&quad_);
    } else if (renderMode_ == RenderMode::NineSlice) {
        fillNineSlice();
    }
    Director::markSceneDirty();
}

void Sprite::texCoordBounds(const Rect& rect, Texture2D* texture, float* left, float* right, float* top,
                            float* bottom) const {
    // The region is in content units and the texture in pixels. At scale 2, x 10 and width 20
    // become pixels 20 to 60, which in a 256 pixel wide texture is 0.078 to 0.234.
    const float scale = contentScaleFactor();
    const Rect pixels(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                      rect.size.height * scale);
    const float atlasWidth = static_cast<float>(texture->getPixelsWide());
    const float atlasHeight = static_cast<float>(texture->getPixelsHigh());

    float rw = pixels.size.width;
    float rh = pixels.size.height;
    // A rotated region lies turned in the texture: its stored extent is the
    // shown one swapped.
    if (rectRotated_) std::swap(rw, rh);

    *left = pixels.origin.x / atlasWidth;
    *right = (pixels.origin.x + rw) / atlasWidth;
    *top = pixels.origin.y / atlasHeight;
    *bottom = (pixels.origin.y + rh) / atlasHeight;

    // A flip swaps two bounds instead of moving vertices. In a turned region the picture's
    // horizontal axis runs down the texture, so a flip in X swaps top and bottom, and a flip in Y
    // swaps left and right.
    if ((!rectRotated_ && flippedX_) || (rectRotated_ && flippedY_)) std::swap(*left, *right);
    if ((!rectRotated_ && flippedY_) || (rectRotated_ && flippedX_)) std::swap(*top, *bottom);
}

void Sprite::computeTexCoords(const Rect& rect, Quad2D* quad) const {
    // A batch node's atlas would supply the texture in batch mode; this engine
    // has none, so batched sprites keep their coordinates.
    Texture2D* texture = renderMode_ == RenderMode::BatchQuad ? nullptr : texture_.get();
    if (texture == nullptr || quad == nullptr) return;

    float left, right, top, bottom;
    texCoordBounds(rect, texture, &left, &right, &top, &bottom);
    if (!rectRotated_) {
        quad->bl.texCoords = Vec2(left, bottom);
        quad->br.texCoords = Vec2(right, bottom);
        quad->tl.texCoords = Vec2(left, top);
        quad->tr.texCoords = Vec2(right, top);
    } else {
        // The picture is stored turned clockwise by a quarter, so its upward direction runs from
        // left to right in the texture. The shown top left corner therefore reads the stored top
        // right one.
        quad->bl.texCoords = Vec2(left, top);
        quad->br.texCoords = Vec2(left, bottom);
        quad->tl.texCoords = Vec2(right, top);
        quad->tr.texCoords = Vec2(right, bottom);
    }
}

void Sprite::computeTexCoords(const Rect& rect) {
    computeTexCoords(rect, &quad_);
}

void Sprite::computeVertexCoords(const Rect& rect, Quad2D* quad) {
    Vec2 relative = unflippedOffsetPositionFromCenter_;
    if (flippedX_) relative.x = -relative.x;
    if (flippedY_) relative.y = -relative.y;

    // The frame's offset is measured between centres and becomes the distance of the region's
    // lower left corner here. Untrimmed width 100, region width 80 and offset 4 give 4 + 10 = 14;
    // flipped, they give -4 + 10 = 6.
    offsetPosition_.x = relative.x + (untrimmedSize_.width - rect_.size.width) / 2.0f;
    offsetPosition_.y = relative.y + (untrimmedSize_.height - rect_.size.height) / 2.0f;

    if (renderMode_ == RenderMode::Quad) {
        // The trimmed margin grows with the picture: at factor 2 an offset of 14 becomes 28.
        offsetPosition_.x *= stretchFactor_.x;
        offsetPosition_.y *= stretchFactor_.y;
    } else if (renderMode_ == RenderMode::BatchQuad) {
        setDirty(true);
    }
    // fillNineSlice passes null because it needs only the refreshed offsetPosition_.
    if (quad == nullptr) return;

    const float x1 = offsetPosition_.x + rect.origin.x;
    const float y1 = offsetPosition_.y + rect.origin.y;
    const float x2 = x1 + rect.size.width;
    const float y2 = y1 + rect.size.height;
    quad->bl.vertices = Vec3(x1, y1, 0.0f);
    quad->br.vertices = Vec3(x2, y1, 0.0f);
    quad->tl.vertices = Vec3(x1, y2, 0.0f);
    quad->tr.vertices = Vec3(x2, y2, 0.0f);
}

// Nine slices: a 4 x 4 grid, rows from the bottom. The corner cells keep the
// size they have in the texture region, the middle row and column take up
// the rest of the content size. Flipping mirrors the slicing with the picture.
void Sprite::fillNineSlice() {
    Vertex2D* v = nineSliceVertices_.get();
    if (v == nullptr || texture_ == nullptr) return;

    // Cuts are fractions of the region. A centre from 0.2 to 0.7 has its shown cuts at 0.3 and 0.8
    // when flipped in X, so the wider margin changes sides.
    const Rect& c = centerRectNormalized_;
    const float fromBottom = 1.0f - c.origin.y - c.size.height;
    // Shown fractions of the region at the cuts, left to right and bottom to top.
    const float fx[4] = {0.0f, flippedX_ ? 1.0f - c.origin.x - c.size.width : c.origin.x,
                         flippedX_ ? 1.0f - c.origin.x : c.origin.x + c.size.width, 1.0f};
    // The centre's y counts from the top, so flipping in Y makes it the distance from the bottom
    // as it stands.
    const float fy[4] = {0.0f, flippedY_ ? c.origin.y : fromBottom,
                         flippedY_ ? c.origin.y + c.size.height : fromBottom + c.size.height, 1.0f};

    // Offsets as for a quad, without the stretch: the margins keep their size.
    computeVertexCoords(Rect(), nullptr);
    Vec2 origin = offsetPosition_;
    if (!stretchEnabled_) {
        origin.x += (contentSize_.width - untrimmedSize_.width) / 2.0f;
        origin.y += (contentSize_.height - untrimmedSize_.height) / 2.0f;
    }
    const float w = rect_.size.width;
    const float h = rect_.size.height;
    const float sx = stretchEnabled_ ? stretchFactor_.x : 1.0f;
    const float sy = stretchEnabled_ ? stretchFactor_.y : 1.0f;
    // Each cut adds to the one before, and only the middle span is scaled. A 100 wide region with
    // cuts 0.2 and 0.7, factor 3 and origin 0 gives 0, 20, 170 and 200.
    const float xs[4] = {origin.x, origin.x + fx[1] * w, origin.x + fx[1] * w + (fx[2] - fx[1]) * w * sx,
                         origin.x + fx[1] * w + (fx[2] - fx[1]) * w * sx + (1.0f - fx[2]) * w};
    const float ys[4] = {origin.y, origin.y + fy[1] * h, origin.y + fy[1] * h + (fy[2] - fy[1]) * h * sy,
                         origin.y + fy[1] * h + (fy[2] - fy[1]) * h * sy + (1.0f - fy[2]) * h};

    float left, right, top, bottom;
    texCoordBounds(rect_, texture_.get(), &left, &right, &top, &bottom);
    // updateColor keeps quad_ coloured in every mode, so a rebuilt grid can take its colour from
    // there.
    const Rgba8 colour = quad_.bl.colors;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            Vertex2D& vertex = v[row * 4 + col];
            vertex.vertices = Vec3(xs[col], ys[row], 0.0f);
            vertex.colors = colour;
            // The bounds are already swapped for a flip and the cuts mirrored, so together they
            // hit the right texels: flipped, the shown cut 0.3 reads 1 - 0.3 = 0.7 of the region,
            // the far edge of its centre. In a turned region the shown x runs along the texture's
            // height.
            if (!rectRotated_)
                vertex.texCoords = Vec2(left + (right - left) * fx[col], bottom + (top - bottom) * fy[row]);
            else
                vertex.texCoords = Vec2(left + (right - left) * fy[row], top + (bottom - top) * fx[col]);
        }
    }

    Triangles triangles;
    triangles.verts = v;
    triangles.indices = nineSliceIndices_.get();
    triangles.vertCount = kNineSliceVertexCount;
    triangles.indexCount = kNineSliceIndexCount;
    // The sprite still owns both arrays, so they have to stay alive for as long as polyInfo_
    // refers to them.
    polyInfo_.borrowTriangles(triangles);
}

void Sprite::setStretchRectUnit(const Rect& rect) {
    if (renderMode_ != RenderMode::Quad && renderMode_ != RenderMode::NineSlice) {
        log("Sprite: nine slices need a sprite drawn as a quad");
        return;
    }
    if (centerRectNormalized_.equals(rect)) return;
    centerRectNormalized_ = rect;

    // A centre that covers the whole region leaves no margins, so the sprite goes back to a plain
    // quad. polyInfo_ is pointed at the quad before the arrays it borrowed are freed.
    if (rect.equals(Rect(0.0f, 0.0f, 1.0f, 1.0f))) {
        renderMode_ = RenderMode::Quad;
        polyInfo_.setQuad(&quad_);
        nineSliceVertices_.reset();
        nineSliceIndices_.reset();
    } else {
        renderMode_ = RenderMode::NineSlice;
        // Indices depend on the grid's shape and not on its sizes, so they are written once and
        // reused when only the centre changes.
        if (!nineSliceVertices_) {
            nineSliceVertices_.reset(new Vertex2D[kNineSliceVertexCount]());
            nineSliceIndices_.reset(new unsigned short[kNineSliceIndexCount]);
            // Two triangles per cell, as a quad: top-left, bottom-left,
            // top-right, then bottom-right, top-right, bottom-left.
            int i = 0;
            for (int row = 0; row < 3; ++row) {
                for (int col = 0; col < 3; ++col) {
                    const auto bl = static_cast<unsigned short>(row * 4 + col);
                    const auto br = static_cast<unsigned short>(bl + 1);
                    const auto tl = static_cast<unsigned short>(bl + 4);
                    const auto tr = static_cast<unsigned short>(bl + 5);
                    // The first cell has corners 0, 1, 4 and 5 and becomes 4, 0, 5, 1, 5, 0.
                    const unsigned short cell[6] = {tl, bl, tr, br, tr, bl};
                    for (unsigned short index : cell) nineSliceIndices_[i++] = index;
                }
            }
        }
    }
    // The factor comes first because the vertices are computed from it, and the colour last
    // because it goes to whichever triangles polyInfo_ now holds.
    updateStretchFactor();
    updatePolygon();
    updateColor();
}

const Rect& Sprite::getStretchRectUnit() const {
    return centerRectNormalized_;
}

void Sprite::setStretchRect(const Rect& rect) {
    const Size& size = rect_.size;
    // The fractions are formed by dividing by the region's size, so an empty region is refused.
    // For a region 100 wide, an origin of 20 is stored as 0.2.
    if (size.width <= 0.0f || size.height <= 0.0f) {
        log("Sprite: a stretch rect needs a texture region to be relative to");
        return;
    }
    setStretchRectUnit(Rect(rect.origin.x / size.width, rect.origin.y / size.height,
                            rect.size.width / size.width, rect.size.height / size.height));
}

Rect Sprite::getStretchRect() const {
    // Only fractions are kept, so the answer follows the current region: a centre set at 20 of 100
    // reads as 10 once the region is 50 wide.
    const Rect& c = centerRectNormalized_;
    const Size& size = rect_.size;
    return Rect(c.origin.x * size.width, c.origin.y * size.height, c.size.width * size.width,
                c.size.height * size.height);
}

void Sprite::setStretchEnabled(bool enabled) {
    if (stretchEnabled_ == enabled) return;
    stretchEnabled_ = enabled;
    updateStretchFactor();
    updatePolygon();
}

// ---------------------------------------------------------------- flips

void Sprite::setFlippedX(bool flipped) {
    // The comparison is needed for more than speed. A polygon is mirrored in place, so running
    // flipX again for the same value would turn it back.
    if (flippedX_ == flipped) return;
    flippedX_ = flipped;
    flipX();
}

void Sprite::setFlippedY(bool flipped) {
    if (flippedY_ == flipped) return;
    flippedY_ = flipped;
    flipY();
}

void Sprite::flipX() {
    if (renderMode_ == RenderMode::BatchQuad) {
        setDirty(true);
    } else if (renderMode_ == RenderMode::Polygon) {
        Triangles& triangles = polyInfo_.getTriangles();
        for (unsigned int i = 0; i < triangles.vertCount; ++i) {
            Vec3& p = triangles.verts[i].vertices;
            // Mirrors about the middle of the content: at width 100, x 30 moves to 70. Each vertex
            // keeps its texture coordinates, so the picture turns with the outline. In the quad
            // and nine-slice modes updatePolygon derives the flip from the flag instead.
            p.x = contentSize_.width - p.x;
        }
        Director::markSceneDirty();
    } else {
        updatePolygon();
    }
}

void Sprite::flipY() {
    if (renderMode_ == RenderMode::BatchQuad) {
        setDirty(true);
    } else if (renderMode_ == RenderMode::Polygon) {
        Triangles& triangles = polyInfo_.getTriangles();
        for (unsigned int i = 0; i < triangles.vertCount; ++i) {
            Vec3& p = triangles.verts[i].vertices;
            p.y = contentSize_.height - p.y;
        }
        Director::markSceneDirty();
    } else {
        updatePolygon();
    }
}

// ---------------------------------------------------------------- frames

void Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::instance()->getSpriteFrameByName(name);
    if (frame == nullptr) {
        log("Sprite: no sprite frame named \"%s\"", name.c_str());
        // An unknown name leaves the current picture as it is.
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (frame == nullptr) return;
    if (spriteFrame_ != frame) spriteFrame_ = frame;
    // The offset has to be stored before the region is set, because computeVertexCoords reads it
    // while the region is applied.
    unflippedOffsetPositionFromCenter_ = frame->getOffset();

    Texture2D* texture = frame->getTexture();
    // The texture first: the region's coordinates are computed against it.
    if (texture != texture_.get()) setTexture(texture);

    rectRotated_ = frame->isRotated();
    // The original size is passed so that the transparent margin cut from the frame still counts
    // in the content size and the picture does not jump between frames trimmed differently.
    setTextureRegion(frame->getRect(), rectRotated_, frame->getOriginalSize());
    // A frame without an anchor point leaves the sprite's current one alone.
    if (frame->hasAnchorPoint()) setAnchorPoint(frame->getAnchorPoint());
}

bool Sprite::showsFrame(SpriteFrame* frame) const {
    if (frame == nullptr) return false;
    // The comparison is by region, texture and offset and not by object, so another frame with
    // equal values counts as shown.
    return frame->getRect().equals(rect_) && frame->getTexture() == texture_.get() &&
           frame->getOffset().equals(unflippedOffsetPositionFromCenter_);
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (spriteFrame_) return spriteFrame_.get();
    // A sprite set up without a frame gets one described from its present state. It is not stored
    // in spriteFrame_, so the next call builds it again.
    return SpriteFrame::createFromTexture(texture_.get(), rect_, rectRotated_,
                                          unflippedOffsetPositionFromCenter_, contentSize_);
}

void Sprite::showAnimationFrame(const std::string& animationName, unsigned int frameIndex) {
    log("Sprite: no animation \"%s\" (frame %u): this engine keeps no animations", animationName.c_str(),
        frameIndex);
}

// ---------------------------------------------------------------- colour

void Sprite::setOpacityTintsColor(bool tints) {
    if (opacityModifyRGB_ == tints) return;
    opacityModifyRGB_ = tints;
    // The mode is part of the vertex colour, so a change means colouring the vertices again.
    updateColor();
}

bool Sprite::opacityTintsColor() const {
    return opacityModifyRGB_;
}

void Sprite::updateColor() {
    const Rgba8 colour = vertexColorFor(displayedColor_, displayedOpacity_, opacityModifyRGB_);
    Triangles& triangles = polyInfo_.getTriangles();
    // Covers whatever is drawn now: quad, grid or polygon. quad_ is coloured as well even when it
    // is not shown, because the nine-slice grid copies its colour and a sprite leaving that mode
    // shows it again.
    for (unsigned int i = 0; i < triangles.vertCount; ++i) triangles.verts[i].colors = colour;
    quad_.tl.colors = quad_.bl.colors = quad_.tr.colors = quad_.br.colors = colour;
    Director::markSceneDirty();
}

// ---------------------------------------------------------------- drawing

void Sprite::draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) {
    if (!texture_ || texture_->getBackendTexture() == nullptr) return;
    // A batched sprite is drawn by its batch node, never by itself.
    if (renderMode_ == RenderMode::BatchQuad) return;

    applyProjection();

    const Camera* camera = Camera::getVisitingCamera();
    // Without a visiting camera there is nothing to test against, so the sprite counts as visible.
    // For the running scene's default camera the last answer is reused while neither the transform
    // nor the view-projection has changed. Other cameras test each time, since the stored answer
    // may belong to a different view.
    if (camera == nullptr) {
        insideBounds_ = true;
    } else if (!camera->isRunningSceneDefault() || (flags & FLAGS_TRANSFORM_DIRTY) != 0 ||
               camera->isViewProjectionUpdated()) {
        insideBounds_ = renderer->checkVisibility(transform, contentSize_);
    }
    if (!insideBounds_) return;

    trianglesCommand_.init(globalZOrder_, texture_.get(), blendFunc_, polyInfo_.getTriangles(), transform,
                           flags);
    // The renderer is given a pointer to a member, so the sprite must live until the commands are
    // rendered. One command is enough for several cameras because Scene::render renders after each
    // visit.
    renderer->addCommand(&trianglesCommand_);
}

}  // namespace engine
