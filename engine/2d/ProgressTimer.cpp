#include "engine/2d/ProgressTimer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "engine/2d/Director.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"

namespace engine {

namespace {

// The corners of the unit square in sweep order (1, 1), (1, 0), (0, 0),
// (0, 1): corner i has x = bit 2i + 1 and y = bit 2i of this pattern.
constexpr unsigned kCornerBits = 0x4b;
constexpr int kCornerCount = 4;

Vec2 corner(int index) {
    return Vec2(static_cast<float>((kCornerBits >> (index * 2 + 1)) & 1u),
                static_cast<float>((kCornerBits >> (index * 2)) & 1u));
}

Vec2 lerp(const Vec2& a, const Vec2& b, float t) {
    return a + (b - a) * t;
}

// a + s (b - a) = c + t (d - c); false for a degenerate or parallel pair.
bool lineIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float* s, float* t) {
    if ((a.x == b.x && a.y == b.y) || (c.x == d.x && c.y == d.y)) return false;
    const float denominator = (d.y - c.y) * (b.x - a.x) - (d.x - c.x) * (b.y - a.y);
    if (denominator == 0.0f) return false;
    *s = ((d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x)) / denominator;
    *t = ((b.x - a.x) * (a.y - c.y) - (b.y - a.y) * (a.x - c.x)) / denominator;
    return true;
}

// p turned counter-clockwise about pivot by angle radians.
Vec2 rotateAbout(const Vec2& p, const Vec2& pivot, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vec2 d = p - pivot;
    return Vec2(pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c);
}

}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    ProgressTimer* timer = new (std::nothrow) ProgressTimer();
    if (timer && timer->initWithSprite(sprite)) {
        timer->autorelease();
        return timer;
    }
    delete timer;
    return nullptr;
}

ProgressTimer::ProgressTimer() = default;

ProgressTimer::~ProgressTimer() = default;

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!Node::init()) return false;
    percentage_ = 0.0f;
    vertexData_.clear();
    indexData_.clear();
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
    type_ = Type::Radial;
    reverseDirection_ = false;
    midpoint_ = Vec2(0.5f, 0.5f);
    barChangeRate_ = Vec2(1.0f, 1.0f);
    setSprite(sprite);

    using backend::VertexFormat;
    backend::Program* program =
        backend::ProgramCache::getInstance()->builtinProgram(backend::ProgramType::POSITION_TEXTURE_COLOR);
    if (program == nullptr) {
        log("ProgressTimer: the position-texture-colour program is missing");
        return false;
    }
    for (DrawState& draw : commands_) {
        draw.programState = RefPtr<backend::ProgramState>::adopt(new backend::ProgramState(program));
        backend::ProgramState* state = draw.programState.get();
        backend::VertexLayout* layout = state->getVertexLayout();
        // An attribute the program lacks has location -1 and is skipped by the layout.
        layout->setAttribute("a_position", state->getAttributeLocation("a_position"), VertexFormat::Float2,
                             offsetof(Vertex, position), false);
        layout->setAttribute("a_texCoord", state->getAttributeLocation("a_texCoord"), VertexFormat::Float2,
                             offsetof(Vertex, texCoord), false);
        layout->setAttribute("a_color", state->getAttributeLocation("a_color"), VertexFormat::UByte4,
                             offsetof(Vertex, color), true);
        layout->setLayout(sizeof(Vertex));
        draw.mvpLocation = state->getUniformLocation("u_MVPMatrix");
        draw.textureLocation = state->getUniformLocation("u_texture");
        draw.command.getPipelineDescriptor().programState = state;
    }
    commands_[0].command.setDrawType(CustomCommand::DrawType::ELEMENT);
    commands_[0].command.setPrimitiveType(CustomCommand::PrimitiveType::Triangle);
    commands_[1].command.setDrawType(CustomCommand::DrawType::ARRAY);
    commands_[1].command.setPrimitiveType(CustomCommand::PrimitiveType::TriangleStrip);
    return true;
}

// ---------------------------------------------------------------- settings

void ProgressTimer::setAnchorPoint(const Vec2& anchor) {
    Node::setAnchorPoint(anchor);
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite_.get() == sprite) return;
    sprite_ = sprite;
    Director::markSceneDirty();
    setContentSize(sprite ? sprite->getContentSize() : Size::ZERO);
    if (!vertexData_.empty()) {
        vertexData_.clear();
        indexData_.clear();
        updateProgress();
    }
}

void ProgressTimer::setType(Type type) {
    CustomCommand& command = commands_[0].command;
    if (type == Type::Bar) {
        command.setDrawType(CustomCommand::DrawType::ARRAY);
        command.setPrimitiveType(CustomCommand::PrimitiveType::TriangleStrip);
    } else {
        command.setDrawType(CustomCommand::DrawType::ELEMENT);
        command.setPrimitiveType(CustomCommand::PrimitiveType::Triangle);
    }
    if (type == type_) return;
    vertexData_.clear();
    indexData_.clear();
    type_ = type;
    Director::markSceneDirty();
}

void ProgressTimer::setFillMidpoint(const Vec2& midpoint) {
    midpoint_ = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setPercent(float percent) {
    if (percent == percentage_) return;
    percentage_ = std::clamp(percent, 0.0f, 100.0f);
    updateProgress();
}

void ProgressTimer::updateProgress() {
    if (type_ == Type::Radial)
        updateRadial();
    else
        updateBar();
    Director::markSceneDirty();
}

// ---------------------------------------------------------------- colour

std::uint8_t ProgressTimer::getOpacity() const {
    return sprite_ ? sprite_->getOpacity() : Node::getOpacity();
}

const Rgb8& ProgressTimer::getColor() const {
    return sprite_ ? sprite_->getColor() : Node::getColor();
}

void ProgressTimer::setOpacity(std::uint8_t opacity) {
    if (sprite_)
        sprite_->setOpacity(opacity);
    else
        Node::setOpacity(opacity);
    updateColor();
}

void ProgressTimer::setColor(const Rgb8& color) {
    if (sprite_)
        sprite_->setColor(color);
    else
        Node::setColor(color);
    updateColor();
}

// Also uploads: a colour or opacity change must show without waiting for
// the next percentage.
void ProgressTimer::updateColor() {
    if (!sprite_ || vertexData_.empty()) return;
    const Rgba8 colour = sprite_->getQuad().tl.colors;
    for (Vertex& vertex : vertexData_) vertex.color = colour;
    uploadVertices();
    Director::markSceneDirty();
}

// ---------------------------------------------------------------- geometry

Vec2 ProgressTimer::texCoordFromAlphaPoint(Vec2 alpha) const {
    if (!sprite_) return Vec2();
    const Quad2D& quad = sprite_->getQuad();
    const Vec2 min = quad.bl.texCoords;
    const Vec2 max = quad.tr.texCoords;
    // A region stored turned in the texture runs along the other axis there.
    if (sprite_->isTextureRectRotated()) std::swap(alpha.x, alpha.y);
    return Vec2(min.x * (1.0f - alpha.x) + max.x * alpha.x, min.y * (1.0f - alpha.y) + max.y * alpha.y);
}

Vec2 ProgressTimer::vertexFromAlphaPoint(const Vec2& alpha) const {
    if (!sprite_) return Vec2();
    const Quad2D& quad = sprite_->getQuad();
    const Vec2 min(quad.bl.vertices.x, quad.bl.vertices.y);
    const Vec2 max(quad.tr.vertices.x, quad.tr.vertices.y);
    return Vec2(min.x * (1.0f - alpha.x) + max.x * alpha.x, min.y * (1.0f - alpha.y) + max.y * alpha.y);
}

void ProgressTimer::setVertex(std::size_t index, const Vec2& alpha) {
    vertexData_[index].texCoord = texCoordFromAlphaPoint(alpha);
    vertexData_[index].position = vertexFromAlphaPoint(alpha);
}

void ProgressTimer::uploadVertices() {
    commands_[0].command.updateVertexBuffer(vertexData_.data(), vertexData_.size() * sizeof(Vertex));
}

void ProgressTimer::updateBar() {
    if (!sprite_) return;
    const float alpha = percentage_ / 100.0f;
    const Vec2 offset((barChangeRate_.x * alpha + (1.0f - barChangeRate_.x)) * 0.5f,
                      (barChangeRate_.y * alpha + (1.0f - barChangeRate_.y)) * 0.5f);
    Vec2 min = midpoint_ - offset;
    Vec2 max = midpoint_ + offset;
    // Keep the bar inside the sprite: what would stick out on one side grows
    // on the other.
    if (min.x < 0.0f) {
        max.x += -min.x;
        min.x = 0.0f;
    }
    if (max.x > 1.0f) {
        min.x -= max.x - 1.0f;
        max.x = 1.0f;
    }
    if (min.y < 0.0f) {
        max.y += -min.y;
        min.y = 0.0f;
    }
    if (max.y > 1.0f) {
        min.y -= max.y - 1.0f;
        max.y = 1.0f;
    }

    if (vertexData_.size() != 4) {
        vertexData_.assign(4, Vertex{});
        commands_[0].command.createVertexBuffer(sizeof(Vertex), 4, backend::BufferUsage::Dynamic);
    }
    // A strip: top-left, bottom-left, top-right, bottom-right.
    setVertex(0, Vec2(min.x, max.y));
    setVertex(1, Vec2(min.x, min.y));
    setVertex(2, Vec2(max.x, max.y));
    setVertex(3, Vec2(max.x, min.y));

    updateColor();
}

void ProgressTimer::updateRadial() {
    if (!sprite_) return;
    const float alpha = percentage_ / 100.0f;
    const float angle = 6.2831855f * (1.0f - alpha);
    // 12 o'clock, turned back by the part not yet swept: the sweep runs clockwise.
    const Vec2 top(midpoint_.x, 1.0f);
    const Vec2 sweep = rotateAbout(top, midpoint_, angle);

    int index = 0;
    Vec2 hit;
    if (alpha == 0.0f) {
        hit = top;
        index = 0;
    } else if (alpha == 1.0f) {
        hit = top;
        index = 4;
    } else {
        // The nearest edge the ray from the midpoint through the sweep point
        // crosses; the top edge counts as two halves split at the midpoint,
        // the right half first (edge 0) and the left half last (edge 4).
        float minT = FLT_MAX;
        for (int i = 0; i <= kCornerCount; ++i) {
            Vec2 edgeA = corner(i % kCornerCount);
            Vec2 edgeB = corner((i + kCornerCount - 1) % kCornerCount);
            if (i == 0)
                edgeB = lerp(edgeA, edgeB, 1.0f - midpoint_.x);
            else if (i == 4)
                edgeA = lerp(edgeA, edgeB, 1.0f - midpoint_.x);

            float s = 0.0f;
            float t = 0.0f;
            if (!lineIntersect(edgeA, edgeB, midpoint_, sweep, &s, &t)) continue;
            if ((i == 0 || i == 4) && !(s >= 0.0f && s <= 1.0f)) continue;
            if (t >= 0.0f && t < minT) {
                minT = t;
                index = i;
            }
        }
        // A midpoint on the top edge leaves no ray to follow: the pie is empty.
        hit = minT == FLT_MAX ? midpoint_ : midpoint_ + (sweep - midpoint_) * minT;
    }

    // The midpoint, 12 o'clock, the corners passed and the hit point; one
    // triangle fans out from the midpoint to each consecutive pair.
    const std::size_t count = static_cast<std::size_t>(index) + 3;
    if (vertexData_.size() != count) {
        vertexData_.assign(count, Vertex{});
        indexData_.clear();
        for (int k = 0; k <= index; ++k) {
            indexData_.push_back(0);
            indexData_.push_back(static_cast<std::uint16_t>(k + 2));
            indexData_.push_back(static_cast<std::uint16_t>(k + 1));
        }
        CustomCommand& command = commands_[0].command;
        command.createVertexBuffer(sizeof(Vertex), count, backend::BufferUsage::Dynamic);
        command.createIndexBuffer(backend::IndexFormat::U_SHORT, indexData_.size(),
                                  backend::BufferUsage::Static);
        command.updateIndexBuffer(indexData_.data(), indexData_.size() * sizeof(std::uint16_t));
    }
    // Every vertex is rewritten: the midpoint or the sprite's quad may have
    // changed since the count last did.
    setVertex(0, midpoint_);
    setVertex(1, top);
    for (int i = 0; i < index; ++i) setVertex(static_cast<std::size_t>(i) + 2, corner(i));
    setVertex(count - 1, hit);

    updateColor();
}

// ---------------------------------------------------------------- drawing

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, std::uint32_t /*flags*/) {
    if (vertexData_.empty() || !sprite_) return;
    Texture2D* texture = sprite_->getTexture();
    if (texture == nullptr || texture->getBackendTexture() == nullptr) return;

    DrawState& draw = commands_[0];
    // Custom commands are not moved on the CPU: the model-view goes into the matrix.
    const Mat4 mvp = director_->getMatrix(Director::MatrixStackType::Projection) * transform;
    draw.programState->setUniform(draw.mvpLocation, mvp.m, sizeof mvp.m);
    draw.programState->setTexture(draw.textureLocation, 0, texture->getBackendTexture());
    draw.command.init(globalZOrder_, sprite_->getBlendFunc());
    renderer->addCommand(&draw.command);
}

}  // namespace engine
