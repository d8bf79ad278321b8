#include "engine/renderer/RenderCamera.h"

namespace engine {

namespace {
// Main thread only, like every pass.
const RenderCamera* visitingCamera = nullptr;
}  // namespace

const RenderCamera* RenderCamera::visiting() {
    return visitingCamera;
}

void RenderCamera::setVisiting(const RenderCamera* camera) {
    visitingCamera = camera;
}

RenderCamera::~RenderCamera() {
    if (visitingCamera == this) visitingCamera = nullptr;
}

}  // namespace engine
