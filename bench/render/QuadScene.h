#pragma once

// The picture both render benchmark programs draw: the window, 2,000 quads of
// 16 x 16 pixels at fixed pseudo-random places, and the disc texture. Header
// only and free of the engine, so the minimal program stays a plain GLFW one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchscene {

constexpr int kWindowWidth = 1070;
constexpr int kWindowHeight = 569;
constexpr int kQuadCount = 2000;
constexpr int kQuadSide = 16;
constexpr int kTextureSide = 16;

struct QuadOrigin {
    int x;
    int y;
};

// Quad origins from a fixed-seed 64-bit LCG. Both programs print the layout
// checksum so run.sh can see that they drew the same picture.
inline std::vector<QuadOrigin> scatterQuads() {
    std::uint64_t state = 0x4c6f726e66656c6cULL;
    auto next = [&state](int range) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(range));
    };
    std::vector<QuadOrigin> origins(kQuadCount);
    for (QuadOrigin& origin : origins) {
        origin.x = next(kWindowWidth - kQuadSide + 1);
        origin.y = next(kWindowHeight - kQuadSide + 1);
    }
    return origins;
}

inline std::uint64_t layoutChecksum(const std::vector<QuadOrigin>& origins) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < origins.size(); ++i) {
        sum += (static_cast<std::uint64_t>(origins[i].x) * 7919 + static_cast<std::uint64_t>(origins[i].y)) *
               (i + 1);
    }
    return sum;
}

// A premultiplied disc of the given colour on a transparent square.
inline std::vector<unsigned char> discPixels(unsigned char red, unsigned char green, unsigned char blue) {
    std::vector<unsigned char> pixels(kTextureSide * kTextureSide * 4);
    const float centre = (kTextureSide - 1) / 2.0f;
    const float radius = kTextureSide / 2.0f;
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float dx = x - centre;
            const float dy = y - centre;
            const float coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            unsigned char* p = &pixels[(y * kTextureSide + x) * 4];
            p[0] = static_cast<unsigned char>(red * coverage);
            p[1] = static_cast<unsigned char>(green * coverage);
            p[2] = static_cast<unsigned char>(blue * coverage);
            p[3] = static_cast<unsigned char>(255 * coverage);
        }
    }
    return pixels;
}

}  // namespace benchscene
