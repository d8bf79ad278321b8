// Linux: there is no system message box without a toolkit; the message goes
// to standard error and to the engine log.
#include "engine/base/Log.h"
#include "engine/platform/MessageBox.h"
#include "engine/platform/StandardStream.h"

namespace engine {

void showMessageBox(const std::string& text, const std::string& caption) {
    StandardStream::error().write(caption + ": " + text + "\n");
    log("%s: %s", caption.c_str(), text.c_str());
}

}  // namespace engine
