#pragma once

#include <string>
#include <vector>

namespace engine {

// Absolute path of the running executable; empty when it cannot be found.
std::string executablePath();

// The process's own argument vector as it was started, program first.
std::vector<std::string> processArguments();

// The executable's version as "major.minor.patch.build"; empty when the
// executable carries no version.
std::string executableVersion();

// Formats a dotted four-number version as "%d.%d.%d.%d"; empty unless the
// text is exactly four decimal numbers separated by dots.
std::string formatFourPartVersion(const std::string& dotted);

}  // namespace engine
