/*
 * Builds the text of a desktop entry from a shortcut, or yields nothing when a field has control
 * characters or invalid UTF-8. The target is escaped twice, as a quoted Exec argument and then as
 * a key file string; title and icon path need only the second.
 */
#include "engine/platform/linux/DesktopEntry.h"

#include "engine/base/Utf8.h"

namespace engine {

namespace {

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        // A line break inside a value would end its line and let the rest be read as another key.
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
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
    if (hasControlCharacter(argument) || !isValidUtf8(argument)) return std::nullopt;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // Exec treats a percent sign as the start of a field code, so a literal one is doubled.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // This pass doubles the backslashes added above: a$b is first quoted as "a\$b" and leaves as
    // "a\\$b".
    return escapeString(quoted);
}

// Desktop entries are UTF-8 throughout; anything else is refused rather than
// written as text that launchers would misread or reject.
std::optional<std::string> desktopEntryText(const Shortcut& shortcut) {
    std::optional<std::string> exec = desktopExecArgument(shortcut.target);
    if (!exec || hasControlCharacter(shortcut.title) || hasControlCharacter(shortcut.iconPath) ||
        !isValidUtf8(shortcut.title) || !isValidUtf8(shortcut.iconPath))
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
