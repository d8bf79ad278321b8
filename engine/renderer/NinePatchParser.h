#pragma once

#include "engine/base/Rect.h"

namespace engine {

class Image;

// Reads the stretchable area of a nine-patch picture (a file named *.9.png):
// its one-pixel outer border is transparent except for opaque black markers
// along the top row (horizontal stretch) and the left column (vertical
// stretch). The result is in pixels of the picture without that border,
// origin at its top-left. False when the image is not RGBA8888, is smaller
// than 3 x 3, or carries no marker on either edge.
bool parseNinePatchInsets(const Image& image, Rect* insets);

}  // namespace engine
