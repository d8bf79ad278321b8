#pragma once

namespace engine {

// Texture pixels per design point at which text is rasterised. Unset, text
// follows the content scale factor, the density of the pictures; a window
// scaled for a high-density screen sets it apart, so glyphs are drawn at the
// pixels they cover while the pictures come from whichever set is nearest.
// Read by the font code on any thread; set on the main thread before the
// labels it is meant for are made (atlases already made keep their size).
class TextScale {
public:
    // scale <= 0: follow the content scale factor again.
    static void set(float scale);
    static float pixelsPerPoint();
};

}  // namespace engine
