#pragma once

// Font files for the text tests: the installed CJK font, copies of it put
// under a search path the way the launcher finds "fonts/SimHei.ttf", broken
// files, and a capture of the engine log.
#include <string>

namespace lornfell_test {

// Installed by scripts/setup-deps.sh (fonts-droid-fallback): CJK only.
inline const char* const kFontPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Installed by scripts/setup-deps.sh (fonts-wqy-microhei): CJK, Latin, digits
// and punctuation in one face (a TrueType collection), like the launcher's font.
inline const char* const kStatusFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The CJK font has no Latin letters, digits or ASCII punctuation (only the
// space): Latin text uses the font fontconfig picks for "sans-serif"
// (Debian's fontconfig brings DejaVu Sans, which has kerning pairs).
std::string latinFontPath();

// Writes bytes to path; false when it cannot.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// Writes a copy of the font to target in which the outline of codePoint's
// glyph is corrupt (its contour count is far larger than its data), so
// FreeType opens the face but cannot load that one glyph. False when the
// glyph cannot be found.
bool writeFontWithBrokenGlyph(const std::string& target, char32_t codePoint);

// Collects every engine log line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string text() const;
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
};

}  // namespace lornfell_test
