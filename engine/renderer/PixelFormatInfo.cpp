/*
 * Holds the table of texture formats and looks entries up in it. Sizes are in bits because a
 * compressed pixel can take less than a byte: 8 x 8 pixels at 4 bits are 32 bytes.
 */
#include "engine/renderer/PixelFormatInfo.h"

namespace engine {

const PixelFormatInfoMap& pixelFormatInfoMap() {
    using backend::PixelFormat;
    static const PixelFormatInfoMap kTable = {
        {PixelFormat::BGRA8888, {32, false, true}}, {PixelFormat::RGBA8888, {32, false, true}},
        {PixelFormat::RGBA4444, {16, false, true}}, {PixelFormat::RGB5A1, {16, false, true}},
        {PixelFormat::RGB565, {16, false, false}},  {PixelFormat::RGB888, {24, false, false}},
        {PixelFormat::A8, {8, false, false}},       {PixelFormat::I8, {8, false, false}},
        {PixelFormat::AI88, {16, false, true}},     {PixelFormat::S3TC_DXT1, {4, true, false}},
        {PixelFormat::S3TC_DXT3, {8, true, false}}, {PixelFormat::S3TC_DXT5, {8, true, false}},
    };
    return kTable;
}

const PixelFormatInfo* findPixelFormatInfo(backend::PixelFormat format) {
    const PixelFormatInfoMap& table = pixelFormatInfoMap();
    auto it = table.find(format);
    // Points into the static table, so callers may keep the pointer and must not free it.
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace engine
