#pragma once

#include <string>

namespace engine {

// Full path of the installed font file that draws a family name
// ("Helvetica", "sans-serif"). The system's best match stands in for a family
// that is not installed, which is logged. Empty, with a logged reason, when
// the system has no font for it.
std::string installedFontFile(const std::string& family);

}  // namespace engine
