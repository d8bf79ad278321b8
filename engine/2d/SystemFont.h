#pragma once

#include <string>

#include "engine/2d/TextAlignment.h"
#include "engine/base/Color.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Size.h"

namespace engine {

class Texture2D;

// Text drawn with an installed font into one RGBA texture: the face is
// chosen by the system (or given as a font file path), laid out like a
// TrueType label and rasterised with FreeType. Main thread only, with the
// GL context current.
class SystemFont {
public:
    struct Request {
        std::string text;  // UTF-8
        std::string fontName;
        float fontSize = 12.0f;  // points
        Size dimensions;         // points; 0 on an axis: as large as the text
        TextHAlignment hAlignment = TextHAlignment::LEFT;
        TextVAlignment vAlignment = TextVAlignment::TOP;
        Rgba8 color = Rgba8::WHITE;
    };

    // Full path of the font to draw fontName with: a font file path that
    // the file-system service finds is taken as it is, anything else is a
    // family name for the system (engine::installedFontFile), whose best
    // match stands in for a family that is not installed (with a log line).
    // Empty when there is none.
    static std::string findFontFile(const std::string& fontName);

    // The drawn text, premultiplied, sized in pixels to the dimensions (or
    // the text) times the content scale factor. Null with a logged reason
    // for empty or invalid text, no font, or a size no texture can take.
    static RefPtr<Texture2D> renderText(const Request& request);
};

}  // namespace engine
