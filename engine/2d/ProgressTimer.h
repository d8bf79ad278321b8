#pragma once

#include <cstdint>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/base/Color.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Vec2.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

class Sprite;

// Shows part of another sprite's picture according to a percentage: a pie
// swept clockwise from 12 o'clock around the midpoint (radial), or a
// rectangle growing from the midpoint (bar). The timer reads its sprite's
// texture, quad, colour and blend function but draws its own vertices
// through a custom command with its own GPU buffers; the sprite need not be
// in the node tree. A new timer draws nothing until the first percentage
// other than the stored 0. Main thread only, with the GL context current.
class ProgressTimer : public Node {
public:
    enum class Type : int { Radial = 0, Bar = 1 };

    // The 20-byte vertex of the timer's buffers.
    struct Vertex {
        Vec2 position;
        Rgba8 color;
        Vec2 texCoord;
    };

    // None when the built-in program is missing. A null sprite is allowed:
    // such a timer ignores updates and draws nothing.
    static ProgressTimer* create(Sprite* sprite);

    ~ProgressTimer() override;
    void setAnchorPoint(const Vec2& anchor) override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, std::uint32_t flags) override;
    // The sprite's values (the node's own without a sprite).
    std::uint8_t getOpacity() const override;
    const Rgb8& getColor() const override;
    // Set on the sprite, then copied into the timer's vertices.
    void setOpacity(std::uint8_t opacity) override;
    void setColor(const Rgb8& color) override;
    void updateColor() override;

    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return sprite_.get(); }
    void setType(Type type);
    Type getType() const { return type_; }
    // Each component clamped to [0, 1]; applies from the next percentage change.
    void setFillMidpoint(const Vec2& midpoint);
    const Vec2& getFillMidpoint() const { return midpoint_; }
    // How much each axis of the bar follows the percentage (a plain store).
    void setBarFillRate(const Vec2& rate) { barChangeRate_ = rate; }
    const Vec2& getBarFillRate() const { return barChangeRate_; }
    // Clamped to [0, 100]; an unchanged value does nothing.
    void setPercent(float percent);
    float getPercent() const { return percentage_; }
    bool isReverseDirection() const { return reverseDirection_; }

    // What the next draw submits (for inspection).
    const std::vector<Vertex>& getVertexData() const { return vertexData_; }
    const std::vector<std::uint16_t>& getIndexData() const { return indexData_; }
    const CustomCommand& getCommand() const { return commands_[0].command; }

protected:
    ProgressTimer();
    bool initWithSprite(Sprite* sprite);

private:
    struct DrawState {
        CustomCommand command;
        RefPtr<backend::ProgramState> programState;
        backend::UniformLocation mvpLocation;
        backend::UniformLocation textureLocation;
    };

    void updateProgress();
    void updateBar();
    void updateRadial();
    // A point of the unit square mapped onto the sprite's quad.
    Vec2 texCoordFromAlphaPoint(Vec2 alpha) const;
    Vec2 vertexFromAlphaPoint(const Vec2& alpha) const;
    void setVertex(std::size_t index, const Vec2& alpha);
    void uploadVertices();

    Type type_ = Type::Radial;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1.0f, 1.0f};
    float percentage_ = 0.0f;
    RefPtr<Sprite> sprite_;
    std::vector<Vertex> vertexData_;
    std::vector<std::uint16_t> indexData_;
    bool reverseDirection_ = false;
    // Only the first is drawn with.
    DrawState commands_[2];
};

static_assert(sizeof(ProgressTimer::Vertex) == 20, "the progress timer's vertex is 20 bytes");

}  // namespace engine
