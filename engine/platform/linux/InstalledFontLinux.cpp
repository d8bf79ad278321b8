// Linux: fontconfig picks the face, as every freedesktop program does.
#include "engine/platform/InstalledFont.h"

#include <fontconfig/fontconfig.h>

#include <cctype>

#include "engine/base/Log.h"

namespace engine {

namespace {

// Works byte by byte. The cast to unsigned char matters because std::tolower is undefined for
// negative values, which UTF-8 bytes become where char is signed.
std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string installedFontFile(const std::string& fontName) {
    if (FcInit() == FcFalse) {
        log("system font: fontconfig cannot start");
        return "";
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(fontName.c_str()));
    if (pattern == nullptr) {
        log("system font: fontconfig cannot read the name %s", fontName.c_str());
        return "";
    }
    // Both substitutions must come before FcFontMatch: the first applies the configured aliases
    // and rules, the second fills in properties the name left open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        log("system font: no installed font can draw %s", fontName.c_str());
        return "";
    }
    // The string fontconfig returns belongs to match, so the path is copied before match is
    // destroyed.
    std::string path;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        path = reinterpret_cast<const char*>(file);
    }
    // A generic family ("sans-serif") is always a stand-in; a named one that
    // comes back as another family is not installed.
    const std::string wanted = lowerCase(fontName);
    const bool generic = wanted == "sans-serif" || wanted == "sans" || wanted == "serif" ||
                         wanted == "monospace" || wanted == "mono" || wanted.empty();
    // A differing family only leads to a log line; the substitute's path is still returned. The
    // comparison ignores ASCII case, so "dejavu sans" matches "DejaVu Sans".
    FcChar8* family = nullptr;
    if (!generic && !path.empty() && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        family != nullptr && lowerCase(reinterpret_cast<const char*>(family)) != wanted) {
        log("system font: %s is not installed; drawing with %s", fontName.c_str(),
            reinterpret_cast<const char*>(family));
    }
    // Released only now because family, used in the message above, points into it.
    FcPatternDestroy(match);
    if (path.empty()) log("system font: the match for %s names no file", fontName.c_str());
    return path;
}

}  // namespace engine
