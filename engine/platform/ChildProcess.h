#pragma once

#include <string>
#include <vector>

namespace engine {

// Starts the program at `path` with `arguments` as its whole argument vector
// (arguments[0] included, as the program will see it), the caller's
// environment and working directory. The child is detached: it gets a session
// of its own so it outlives the caller, inherits no descriptor beyond standard
// input, output and error, and is never waited for. Returns whether the
// program was started.
bool startDetachedProcess(const std::string& path, const std::vector<std::string>& arguments);

// Gives the file's owner the right to execute it when nobody has it yet, so a
// program unpacked without permission bits can still be started. Returns
// whether the file is executable by its owner afterwards.
bool ensureOwnerExecutable(const std::string& path);

}  // namespace engine
