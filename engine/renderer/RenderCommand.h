#pragma once

#include <cstdint>

#include "engine/base/Mat4.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

// One drawing request of a frame. Nodes own their commands and submit them
// to the renderer while the scene is visited; the renderer only borrows them
// until render() returns, so a command is reused frame after frame.
class RenderCommand {
public:
    enum class Type : int32_t {
        UNKNOWN_COMMAND = 0,
        CUSTOM_COMMAND = 2,
        GROUP_COMMAND = 3,
        TRIANGLES_COMMAND = 5,
        CALLBACK_COMMAND = 6,
        CAPTURE_SCREEN_COMMAND = 7,
    };

    // Flag of init(): draw as a 3D command (sorted by depth in view).
    static constexpr uint32_t kFlagsRenderAs3D = 8;

    virtual ~RenderCommand();

    // Stores the order; with kFlagsRenderAs3D the command is 3D and its depth
    // is the visiting camera's depth of modelView (0 without a camera).
    void init(float globalOrder, const Mat4& modelView, uint32_t flags);

    Type getType() const { return type_; }
    float getGlobalOrder() const { return globalOrder_; }
    bool isTransparent() const { return isTransparent_; }
    void setTransparent(bool transparent) { isTransparent_ = transparent; }
    bool isSkipBatching() const { return skipBatching_; }
    void setSkipBatching(bool skip) { skipBatching_ = skip; }
    bool is3D() const { return is3D_; }
    void set3D(bool value) { is3D_ = value; }
    float getDepth() const { return depth_; }
    const Mat4& getMV() const { return mv_; }

    backend::PipelineDescriptor& getPipelineDescriptor() { return pipelineDescriptor_; }
    const backend::PipelineDescriptor& getPipelineDescriptor() const { return pipelineDescriptor_; }

protected:
    RenderCommand() = default;

    Type type_ = Type::UNKNOWN_COMMAND;
    float globalOrder_ = 0.0f;
    bool isTransparent_ = true;
    bool skipBatching_ = false;
    bool is3D_ = false;
    float depth_ = 0.0f;
    Mat4 mv_;
    backend::PipelineDescriptor pipelineDescriptor_;
};

}  // namespace engine
