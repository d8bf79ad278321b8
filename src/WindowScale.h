#pragma once

#include <string>

#include "engine/platform/ScreenGeometry.h"

// How large the launcher's window is drawn on a screen the desktop scales
// (a monitor set to 125 %, 150 %, 200 %): the 1070 x 569 frame keeps its
// layout and is shown at zoom() window pixels per frame unit, as large as
// the desktop asks but never larger than the work area it is centred on,
// and never smaller than unscaled. Above 1 the pictures come from the set
// drawn at twice the pixels when that set is complete.
class WindowScale {
public:
    // The frame every zoom applies to.
    static constexpr int kFrameWidth = 1070;
    static constexpr int kFrameHeight = 569;

    // contentScale: the monitor's (1 unscaled); workArea: the desktop less
    // its task bar, empty when unknown; largeSetComplete: every picture has
    // its twice-as-large version.
    static WindowScale choose(float contentScale, const engine::ScreenRect& workArea, bool largeSetComplete);

    float zoom() const { return zoom_; }
    bool largePictures() const { return largePictures_; }
    // The window's size in pixels at this zoom.
    int windowWidth() const;
    int windowHeight() const;
    // For the log: "content scale 2.00: window 2140x1138, pictures 2x".
    std::string describe(float contentScale) const;

private:
    WindowScale(float zoom, bool largePictures) : zoom_(zoom), largePictures_(largePictures) {}

    float zoom_ = 1.0f;
    bool largePictures_ = false;
};
