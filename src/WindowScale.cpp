/*
 * Derives one zoom from the monitor's scale and the work area, and from it the window's size and
 * the picture set.
 */
#include "src/WindowScale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

WindowScale WindowScale::choose(float contentScale, const engine::ScreenRect& workArea,
                                bool largeSetComplete) {
    // NaN, infinity and scales below 1 all become 1.
    float zoom = std::isfinite(contentScale) && contentScale > 1.0f ? contentScale : 1.0f;
    // A window larger than the screen could not be seen whole nor moved back.
    if (!workArea.isEmpty()) {
        // The tighter side decides: 1920 x 1040 gives min(1.794, 1.828), so a scale of 2 is cut to
        // 1.794.
        const float fits = std::min(static_cast<float>(workArea.width()) / kFrameWidth,
                                    static_cast<float>(workArea.height()) / kFrameHeight);
        zoom = std::max(1.0f, std::min(zoom, fits));
    }
    return WindowScale(zoom, zoom > 1.0f && largeSetComplete);
}

int WindowScale::windowWidth() const {
    // The cast drops the fraction: 1070 at 1.794 is 1919.58, so 1919.
    return static_cast<int>(kFrameWidth * zoom_);
}

int WindowScale::windowHeight() const {
    return static_cast<int>(kFrameHeight * zoom_);
}

std::string WindowScale::describe(float contentScale) const {
    char text[128];
    std::snprintf(text, sizeof text, "content scale %.2f: window %dx%d, pictures %s",
                  static_cast<double>(contentScale), windowWidth(), windowHeight(),
                  largePictures_ ? "2x" : "1x");
    return text;
}
