#include "engine/renderer/NinePatchParser.h"

#include <cstddef>

#include "engine/renderer/Image.h"

namespace engine {

namespace {

// Black with any alpha (premultiplied or not, black stays 0, 0, 0).
bool isMarker(const unsigned char* pixel) {
    return pixel[3] != 0 && pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
}

// First and last marker among count pixels starting at start, stride bytes apart.
bool findMarkers(const unsigned char* start, int count, std::size_t stride, int* first, int* last) {
    *first = -1;
    for (int i = 0; i < count; ++i) {
        if (isMarker(start + i * stride)) {
            if (*first < 0) *first = i;
            *last = i;
        }
    }
    return *first >= 0;
}

}  // namespace

bool parseNinePatchInsets(const Image& image, Rect* insets) {
    const int width = image.getWidth(), height = image.getHeight();
    if (image.getPixelFormat() != backend::PixelFormat::RGBA8888 || width < 3 || height < 3 ||
        image.getDataLen() < static_cast<std::size_t>(width) * height * 4)
        return false;
    const unsigned char* pixels = image.getData();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    int firstX = 0, lastX = 0, firstY = 0, lastY = 0;
    // Corners belong to no edge: scan from 1 to size - 2.
    if (!findMarkers(pixels + 4, width - 2, 4, &firstX, &lastX) ||
        !findMarkers(pixels + rowBytes, height - 2, rowBytes, &firstY, &lastY))
        return false;
    *insets = Rect(static_cast<float>(firstX), static_cast<float>(firstY),
                   static_cast<float>(lastX - firstX + 1), static_cast<float>(lastY - firstY + 1));
    return true;
}

}  // namespace engine
