/*
 * Represents colours as plain values in three forms: bytes without alpha, bytes with alpha, and
 * floats. Conversion runs one way, towards the wider form: a byte colour gains an alpha, or
 * becomes floats through division by 255. Nothing here turns floats back into bytes.
 */
#pragma once

#include <cstdint>

namespace engine {

struct RgbaF;

// Three unsigned bytes; the colour of nodes.
struct Rgb8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    constexpr Rgb8() = default;
    constexpr Rgb8(uint8_t rr, uint8_t gg, uint8_t bb) : r(rr), g(gg), b(bb) {}
    constexpr bool operator==(const Rgb8& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Rgb8& o) const { return !(*this == o); }

    static const Rgb8 WHITE;
    static const Rgb8 BLACK;
};

// Four unsigned bytes; the colour of vertices.
struct Rgba8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    // A default-constructed colour is therefore fully transparent, unlike the opaque BLACK.
    uint8_t a = 0;

    constexpr Rgba8() = default;
    constexpr Rgba8(uint8_t rr, uint8_t gg, uint8_t bb, uint8_t aa) : r(rr), g(gg), b(bb), a(aa) {}
    constexpr Rgba8(const Rgb8& c, uint8_t aa) : r(c.r), g(c.g), b(c.b), a(aa) {}
    constexpr bool operator==(const Rgba8& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Rgba8& o) const { return !(*this == o); }

    static const Rgba8 WHITE;
    static const Rgba8 BLACK;
};

// Four floats from 0 to 1; clear colours and shader uniforms.
struct RgbaF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr RgbaF() = default;
    constexpr RgbaF(float rr, float gg, float bb, float aa) : r(rr), g(gg), b(bb), a(aa) {}
    // Byte 255 becomes exactly 1 and 128 about 0.502. The constructor is explicit, so the change
    // of scale shows at the call.
    constexpr explicit RgbaF(const Rgba8& c)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}
    constexpr explicit RgbaF(const Rgb8& c, float aa = 1.0f)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(aa) {}
    // Exact comparison without a tolerance, so colours computed in different ways may differ by
    // rounding.
    constexpr bool operator==(const RgbaF& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const RgbaF& o) const { return !(*this == o); }

    static const RgbaF WHITE;
    static const RgbaF BLACK;
};

// The constants are defined down here because a type is still incomplete inside its own body;
// inline lets many source files include the definitions.
inline const Rgb8 Rgb8::WHITE{255, 255, 255};
inline const Rgb8 Rgb8::BLACK{0, 0, 0};
inline const Rgba8 Rgba8::WHITE{255, 255, 255, 255};
inline const Rgba8 Rgba8::BLACK{0, 0, 0, 255};
inline const RgbaF RgbaF::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline const RgbaF RgbaF::BLACK{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace engine
