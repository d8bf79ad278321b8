// Linux: there is no system message box without a toolkit; the message goes
// to standard error and to the engine log.
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/platform/MessageBox.h"

namespace engine {

void showMessageBox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    log("%s: %s", caption.c_str(), text.c_str());
}

}  // namespace engine
