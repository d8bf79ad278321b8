/*
 * Holds one atomic override for the text scale, stored as 0 while unset.
 */
#include "engine/2d/TextScale.h"

#include <atomic>

#include "engine/renderer/Texture2D.h"

namespace engine {

namespace {
// 0: follow the content scale factor.
std::atomic<float> textScale{0.0f};
}  // namespace

void TextScale::set(float scale) {
    textScale = scale > 0.0f ? scale : 0.0f;
}

float TextScale::pixelsPerPoint() {
    // Read once, so a set(0) between the test and the return cannot make this return 0.
    const float scale = textScale;
    return scale > 0.0f ? scale : Texture2D::getContentScaleFactor();
}

}  // namespace engine
