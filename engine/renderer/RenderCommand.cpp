/*
 * Fixes a command's order and 3D depth when init() runs, so a 3D command needs its camera to be
 * visiting at that moment.
 */
#include "engine/renderer/RenderCommand.h"

#include "engine/renderer/RenderCamera.h"

namespace engine {

RenderCommand::~RenderCommand() = default;

void RenderCommand::init(float globalOrder, const Mat4& modelView, uint32_t flags) {
    globalOrder_ = globalOrder;
    if (flags & kFlagsRenderAs3D) {
        is3D_ = true;
        const RenderCamera* camera = RenderCamera::visiting();
        depth_ = camera != nullptr ? camera->depthInView(modelView) : 0.0f;
    } else {
        // Commands are reused, so values from an earlier 3D use are reset.
        is3D_ = false;
        depth_ = 0.0f;
    }
}

}  // namespace engine
