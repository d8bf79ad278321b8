#pragma once

#include <cstdint>
#include <vector>

#include "engine/platform/DesktopWindow.h"

namespace engine {

// Hands a block of bytes, tagged with a data word, to another program's
// window, as the message with which a launched program reports back to the
// program that started it. `sender` is the sending program's own window.
// The call returns once the message is on its way (delivered to the display
// server); a window that does not exist is not an error for the caller's
// process. Returns whether the message was sent.
bool sendDataToWindow(NativeWindowHandle target, NativeWindowHandle sender, uint32_t dataWord,
                      const std::vector<uint8_t>& bytes);

}  // namespace engine
