#pragma once

#include <optional>
#include <string>

#include "engine/platform/ShortcutWriter.h"

namespace engine {

// One argument of a desktop entry's Exec key, quoted so that launchers hand
// it back unchanged: double quotes around it, \ " ` $ escaped inside, % doubled,
// then the key file's own escaping of backslashes on top. None when the
// argument holds a control character or is not UTF-8, which the format
// cannot carry.
std::optional<std::string> desktopExecArgument(const std::string& argument);

// The whole text of an application entry starting shortcut.target; none when a
// field cannot be represented.
std::optional<std::string> desktopEntryText(const Shortcut& shortcut);

}  // namespace engine
