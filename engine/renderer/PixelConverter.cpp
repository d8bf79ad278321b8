/*
 * Converts pixel buffers by pairing a reader for the source format with a writer for the target
 * format. The reader spreads a pixel out into an Rgba with channels of 0 to 255, and the writer
 * packs that into the target's bytes. convertLoop() is instantiated for each supported pair, and
 * converterFor() picks the instance or returns null. canConvert() and convert() both go through
 * this lookup, so they agree on which pairs exist. Nothing is shared between calls.
 */
#include "engine/renderer/PixelConverter.h"

#include <cstring>

namespace engine {
namespace pixel {

namespace {

using backend::PixelFormat;

// One pixel spread out: colour, alpha, and whether the source had alpha at all.
struct Rgba {
    // Channels stay within 0 to 255 although the type is wider, so the writers can shift them
    // without masking.
    unsigned r, g, b, a;
    bool alpha;
};

// Copies through memcpy because a 16-bit pixel may start at an odd address, where a direct
// uint16_t read would be undefined.
uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store16(uint8_t* p, unsigned v) {
    uint16_t packed = static_cast<uint16_t>(v);
    std::memcpy(p, &packed, sizeof packed);
}

// Readers: bytes of one source pixel -> Rgba.
struct FromRgba8888 {
    static constexpr int kBytes = 4;
    static Rgba read(const uint8_t* p) { return {p[0], p[1], p[2], p[3], true}; }
};
struct FromBgra8888 {
    static constexpr int kBytes = 4;
    static Rgba read(const uint8_t* p) { return {p[2], p[1], p[0], p[3], true}; }
};
struct FromRgb888 {
    static constexpr int kBytes = 3;
    static Rgba read(const uint8_t* p) { return {p[0], p[1], p[2], 255, false}; }
};
struct FromI8 {
    static constexpr int kBytes = 1;
    static Rgba read(const uint8_t* p) { return {p[0], p[0], p[0], 255, false}; }
};
struct FromAi88 {
    static constexpr int kBytes = 2;
    static Rgba read(const uint8_t* p) { return {p[0], p[0], p[0], p[1], true}; }
};
struct FromRgb565 {
    static constexpr int kBytes = 2;
    static Rgba read(const uint8_t* p) {
        unsigned v = load16(p);
        // The channels are shifted up to 8 bits and their low bits stay zero: 0xFFFF reads as 248,
        // 252, 248.
        return {(v >> 11) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3, 255, false};
    }
};
struct FromRgb5a1 {
    static constexpr int kBytes = 2;
    static Rgba read(const uint8_t* p) {
        unsigned v = load16(p);
        // The lowest bit is alpha and becomes 0 or 255. 0xF801 reads as red 248, green 0, blue 0,
        // alpha 255.
        return {(v >> 11) << 3, ((v >> 6) & 0x1F) << 3, ((v >> 1) & 0x1F) << 3, (v & 1) ? 255u : 0u, true};
    }
};

// Writers: Rgba -> bytes of one target pixel.
struct ToRgba8888 {
    static constexpr int kBytes = 4;
    static void write(const Rgba& c, uint8_t* p) {
        p[0] = static_cast<uint8_t>(c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.b);
        p[3] = static_cast<uint8_t>(c.a);
    }
};
struct ToRgb888 {
    static constexpr int kBytes = 3;
    static void write(const Rgba& c, uint8_t* p) {
        p[0] = static_cast<uint8_t>(c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.b);
    }
};
struct ToRgb565 {
    static constexpr int kBytes = 2;
    static void write(const Rgba& c, uint8_t* p) {
        // Keeps the top 5, 6 and 5 bits. For 255, 128, 64 that is 31 << 11 | 32 << 5 | 8 = 0xFC08.
        store16(p, (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
    }
};
struct ToA8 {
    static constexpr int kBytes = 1;
    static void write(const Rgba& c, uint8_t* p) {
        // The flag is needed because an alpha of 255 alone cannot tell an opaque pixel from a
        // format without alpha. Colour 10, 20, 30 gives 255 in the first case and luminance 18 in
        // the second.
        p[0] = c.alpha ? static_cast<uint8_t>(c.a) : luminance(c.r, c.g, c.b);
    }
};
struct ToI8 {
    static constexpr int kBytes = 1;
    static void write(const Rgba& c, uint8_t* p) { p[0] = luminance(c.r, c.g, c.b); }
};
struct ToAi88 {
    static constexpr int kBytes = 2;
    static void write(const Rgba& c, uint8_t* p) {
        p[0] = luminance(c.r, c.g, c.b);
        p[1] = static_cast<uint8_t>(c.a);
    }
};
struct ToRgba4444 {
    static constexpr int kBytes = 2;
    static void write(const Rgba& c, uint8_t* p) {
        store16(p, (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4);
    }
};
struct ToRgb5a1 {
    static constexpr int kBytes = 2;
    static void write(const Rgba& c, uint8_t* p) {
        // Alpha keeps its top bit, so 127 becomes 0 and 128 becomes 1.
        store16(p, (c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | c.a >> 7);
    }
};

using ConvertFunction = bool (*)(const uint8_t*, std::size_t, Data*);

template <class From, class To>
bool convertLoop(const uint8_t* data, std::size_t length, Data* out) {
    // Integer division drops a trailing partial pixel: 10 bytes of RGB888 make 3 pixels.
    std::size_t count = length / From::kBytes;
    // The result is built in a local and moved to *out after the loop, so a failure leaves *out as
    // it was.
    Data converted;
    if (count == 0 || !converted.resize(count * To::kBytes)) return false;
    uint8_t* target = converted.getBytes();
    for (std::size_t i = 0; i < count; ++i)
        To::write(From::read(data + i * From::kBytes), target + i * To::kBytes);
    *out = std::move(converted);
    return true;
}

// The four general sources convert into every uncompressed target but themselves.
template <class From>
ConvertFunction fromGeneral(PixelFormat to) {
    // The switch also offers the source's own format; converterFor() has ruled that pair out
    // before calling.
    switch (to) {
        case PixelFormat::RGBA8888:
            return convertLoop<From, ToRgba8888>;
        case PixelFormat::RGB888:
            return convertLoop<From, ToRgb888>;
        case PixelFormat::RGB565:
            return convertLoop<From, ToRgb565>;
        case PixelFormat::A8:
            return convertLoop<From, ToA8>;
        case PixelFormat::I8:
            return convertLoop<From, ToI8>;
        case PixelFormat::AI88:
            return convertLoop<From, ToAi88>;
        case PixelFormat::RGBA4444:
            return convertLoop<From, ToRgba4444>;
        case PixelFormat::RGB5A1:
            return convertLoop<From, ToRgb5a1>;
        default:
            return nullptr;
    }
}

ConvertFunction converterFor(PixelFormat from, PixelFormat to) {
    if (from == to || to == PixelFormat::Automatic) return nullptr;
    switch (from) {
        case PixelFormat::RGBA8888:
            return fromGeneral<FromRgba8888>(to);
        case PixelFormat::RGB888:
            return fromGeneral<FromRgb888>(to);
        case PixelFormat::I8:
            return fromGeneral<FromI8>(to);
        case PixelFormat::AI88:
            return fromGeneral<FromAi88>(to);
        case PixelFormat::RGB565:
            // This source and the two below have one target each. A8 and RGBA4444 are targets but
            // not sources, so they end in the default.
            return to == PixelFormat::RGBA8888 ? convertLoop<FromRgb565, ToRgba8888> : nullptr;
        case PixelFormat::RGB5A1:
            return to == PixelFormat::RGBA8888 ? convertLoop<FromRgb5a1, ToRgba8888> : nullptr;
        case PixelFormat::BGRA8888:
            return to == PixelFormat::RGBA8888 ? convertLoop<FromBgra8888, ToRgba8888> : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

// These sizes must agree with the kBytes constants of the readers and writers above. Callers that
// divide by the result have to handle 0 first.
int bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::BGRA8888:
        case PixelFormat::RGBA8888:
            return 4;
        case PixelFormat::RGB888:
            return 3;
        case PixelFormat::RGB565:
        case PixelFormat::AI88:
        case PixelFormat::RGBA4444:
        case PixelFormat::RGB5A1:
            return 2;
        case PixelFormat::A8:
        case PixelFormat::I8:
            return 1;
        default:
            return 0;
    }
}

// True does not promise a conversion: convert() still returns the source format for null data,
// less than one whole pixel or a failed allocation.
bool canConvert(PixelFormat from, PixelFormat to) {
    return converterFor(from, to) != nullptr;
}

PixelFormat convert(const uint8_t* data, std::size_t length, PixelFormat from, PixelFormat to, Data* out) {
    ConvertFunction function = converterFor(from, to);
    if (function == nullptr || data == nullptr) return from;
    // The returned format is the only sign of success; when it equals from, *out was not written.
    return function(data, length, out) ? to : from;
}

}  // namespace pixel
}  // namespace engine
