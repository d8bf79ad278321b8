#include "engine/platform/linux/DesktopEntry.h"

namespace engine {

namespace {

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

// Desktop entries are UTF-8 throughout; anything else is refused rather
// than written as text launchers would misread or reject.
bool isUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        unsigned int codePoint;
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            codePoint = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            codePoint = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if ((extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000) ||
            codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// The key file's escaping of string values.
std::string escapeString(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<std::string> desktopExecArgument(const std::string& argument) {
    if (hasControlCharacter(argument) || !isUtf8(argument)) return std::nullopt;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapeString(quoted);
}

std::optional<std::string> desktopEntryText(const Shortcut& shortcut) {
    std::optional<std::string> exec = desktopExecArgument(shortcut.target);
    if (!exec || hasControlCharacter(shortcut.title) || hasControlCharacter(shortcut.iconPath) ||
        !isUtf8(shortcut.title) || !isUtf8(shortcut.iconPath))
        return std::nullopt;
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + escapeString(shortcut.title) + "\n";
    text += "Exec=" + *exec + "\n";
    if (!shortcut.iconPath.empty()) text += "Icon=" + escapeString(shortcut.iconPath) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Game;\n";
    return text;
}

}  // namespace engine
