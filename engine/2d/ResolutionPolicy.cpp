/*
 * Fits a design resolution into a window frame and finds which part of the design stays visible.
 * layoutDesign starts with one scale per axis, lets the policy merge them or resize the design,
 * then centres the scaled result in the frame. The two visible-area functions take the resulting
 * scales back and answer in design units.
 */
#include "engine/2d/ResolutionPolicy.h"

#include <algorithm>
#include <cmath>

namespace engine {

DesignLayout layoutDesign(const Size& frame, const Size& design, ScalePolicy policy) {
    DesignLayout layout;
    layout.designSize = design;
    layout.scaleX = frame.width / design.width;
    layout.scaleY = frame.height / design.height;
    switch (policy) {
        case ScalePolicy::Cover:
            layout.scaleX = layout.scaleY = std::max(layout.scaleX, layout.scaleY);
            break;
        case ScalePolicy::Contain:
            layout.scaleX = layout.scaleY = std::min(layout.scaleX, layout.scaleY);
            break;
        case ScalePolicy::FixedHeight:
            layout.scaleX = layout.scaleY;
            // Rounding up leaves no gap at the sides: a 1920 x 1080 frame with design height 640
            // has scale 1.6875, so 1137.8 becomes 1138.
            layout.designSize.width = std::ceil(frame.width / layout.scaleX);
            break;
        case ScalePolicy::FixedWidth:
            layout.scaleY = layout.scaleX;
            layout.designSize.height = std::ceil(frame.height / layout.scaleY);
            break;
        default:
            break;
    }
    float width = layout.designSize.width * layout.scaleX;
    float height = layout.designSize.height * layout.scaleY;
    // The origin turns negative where the scaled design exceeds the frame.
    layout.viewport = Rect((frame.width - width) / 2, (frame.height - height) / 2, width, height);
    return layout;
}

Size visibleSizeOf(const Size& frame, const Size& design, float scaleX, float scaleY, ScalePolicy policy) {
    if (policy == ScalePolicy::Cover) return Size(frame.width / scaleX, frame.height / scaleY);
    return design;
}

Vec2 visibleOriginOf(const Size& frame, const Size& design, float scaleX, float scaleY, ScalePolicy policy) {
    if (policy == ScalePolicy::Cover) {
        Size visible = visibleSizeOf(frame, design, scaleX, scaleY, policy);
        return Vec2((design.width - visible.width) / 2, (design.height - visible.height) / 2);
    }
    return Vec2::ZERO;
}

}  // namespace engine
