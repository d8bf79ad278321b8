#pragma once

#include "engine/base/Mat4.h"
#include "engine/base/Rect.h"
#include "engine/base/Size.h"

namespace engine {

// What the renderer needs to know about the camera whose pass is running:
// its view and projection for the visibility test and for the depth of 3D
// commands, and whether it is the running scene's default camera. The scene
// graph above the renderer fills this in (its cameras implement it) and names
// the visiting camera while a pass runs; the renderer never sees a node.
class RenderCamera {
public:
    // The camera of the pass being visited, or null between passes.
    static const RenderCamera* visiting();
    static void setVisiting(const RenderCamera* camera);

    virtual ~RenderCamera();

    // Distance of the transform's origin in front of the camera.
    virtual float depthInView(const Mat4& transform) const = 0;
    virtual const Mat4& viewProjection() const = 0;
    // True for the default camera of the scene the director is running:
    // only its passes skip nodes outside the visible area.
    virtual bool isRunningSceneDefault() const = 0;
    // The director's visible rectangle and window size, in points.
    virtual Rect visibleRect() const = 0;
    virtual Size windowSizeInPoints() const = 0;
};

}  // namespace engine
