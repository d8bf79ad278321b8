#pragma once

#include "engine/base/Rect.h"
#include "engine/base/Size.h"
#include "engine/base/Vec2.h"

namespace engine {

// How the design resolution maps onto the window's frame.
enum class ScalePolicy : int {
    Stretch = 0,      // each axis scaled on its own
    Cover = 1,        // one scale, the larger: the design area covers the frame, edges may be cut
    Contain = 2,      // one scale, the smaller: the design area fits, bars may remain
    FixedHeight = 3,  // the height fits; the design width follows the frame
    FixedWidth = 4,   // the width fits; the design height follows the frame
    Unset = 5,
};

// Scales and viewport (in frame units) of a design size on a frame. For the
// fixed policies the design size is adjusted to the frame's aspect.
struct DesignLayout {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    Size designSize;
    Rect viewport;
};

// Needs positive frame and design sizes.
DesignLayout layoutDesign(const Size& frame, const Size& design, ScalePolicy policy);

// The part of the design area that is on screen: with Cover the frame
// divided by the scales, centred on the design area; otherwise all of it.
Size visibleSizeOf(const Size& frame, const Size& design, float scaleX, float scaleY, ScalePolicy policy);
Vec2 visibleOriginOf(const Size& frame, const Size& design, float scaleX, float scaleY, ScalePolicy policy);

}  // namespace engine
