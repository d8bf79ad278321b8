/*
 * Picks one assignment out of shell-style text without running a shell: each line is matched,
 * unquoted and unescaped, and the surviving value is then resolved against the home folder. Lines
 * that do not fit the form are skipped.
 */
#include "engine/platform/linux/XdgUserDirs.h"

#include <sstream>

namespace engine {

std::string xdgUserDir(const std::string& fileText, const std::string& key, const std::string& home) {
    std::istringstream lines(fileText);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        // This is only a prefix test; requiring '=' as the next non-blank rejects longer keys such
        // as XDG_DESKTOP_DIR2.
        if (line.compare(start, key.size(), key) != 0) continue;
        std::size_t equals = line.find_first_not_of(" \t", start + key.size());
        if (equals == std::string::npos || line[equals] != '=') continue;
        std::size_t open = line.find('"', equals);
        // A line with a single quote mark finds it from both ends, so close equals open and the
        // line is skipped.
        std::size_t close = open == std::string::npos ? open : line.rfind('"');
        if (open == std::string::npos || close <= open) continue;
        // Inside the quotes only \" \\ \$ and \` are escapes.
        std::string value;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close) ++i;
            value += line[i];
        }
        found = value;  // the last assignment wins, as when the shell reads it
    }
    if (found.rfind("$HOME", 0) == 0) {
        if (home.empty()) return std::string();
        // "$HOME/Desktop" leaves "/Desktop"; "$HOMEX" leaves "X" and is refused, being another
        // variable.
        std::string rest = found.substr(5);
        if (!rest.empty() && rest.front() != '/') return std::string();
        return home + rest;
    }
    if (!found.empty() && found.front() == '/') return found;
    return std::string();
}

}  // namespace engine
