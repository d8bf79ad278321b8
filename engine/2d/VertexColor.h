#pragma once

#include <cstdint>

#include "engine/base/Color.h"

namespace engine {

// The colour written into a node's vertices: its displayed colour and
// opacity, with the colour scaled by the opacity when opacity tints the
// colour (premultiplied-alpha textures).
inline Rgba8 vertexColorFor(const Rgb8& displayedColor, std::uint8_t displayedOpacity,
                            bool opacityTintsColor) {
    Rgba8 color(displayedColor, displayedOpacity);
    if (opacityTintsColor) {
        const float factor = displayedOpacity / 255.0f;
        color.r = static_cast<std::uint8_t>(color.r * factor);
        color.g = static_cast<std::uint8_t>(color.g * factor);
        color.b = static_cast<std::uint8_t>(color.b * factor);
    }
    return color;
}

}  // namespace engine
