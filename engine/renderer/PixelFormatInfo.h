#pragma once

#include <map>

#include "engine/renderer/backend/Types.h"

namespace engine {

// What the texture layer knows about a pixel format.
struct PixelFormatInfo {
    int bitsPerPixel = 0;
    bool compressed = false;
    bool alpha = false;
};

// The formats a texture can be made in, and only those (twelve of them).
// Built once, on first use, and never changed; safe to read from any thread.
using PixelFormatInfoMap = std::map<backend::PixelFormat, PixelFormatInfo>;
const PixelFormatInfoMap& pixelFormatInfoMap();

// The table entry of a format, or null when textures cannot use it.
const PixelFormatInfo* findPixelFormatInfo(backend::PixelFormat format);

}  // namespace engine
