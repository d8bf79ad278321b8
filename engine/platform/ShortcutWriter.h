#pragma once

#include <string>

namespace engine {

// What a shortcut to a program shows and starts.
struct Shortcut {
    std::string target;    // absolute path of the program to start
    std::string title;     // name shown under the shortcut
    std::string iconPath;  // absolute path of a picture; empty for none
};

// The file name of a shortcut called `title` on this system ("title" plus the
// system's shortcut extension).
std::string shortcutFileName(const std::string& title);

// Writes the shortcut file at linkPath, replacing an existing file of that
// name in one step. Returns whether the file is in place.
bool createShortcut(const Shortcut& shortcut, const std::string& linkPath);

}  // namespace engine
