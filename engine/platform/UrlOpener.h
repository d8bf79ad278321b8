#pragma once

#include <string>

namespace engine {

// Hands the URL to the desktop's default handler. The URL travels as one
// argument and never through a shell, so its characters cannot change the
// command. True when the handler could be started.
bool openUrl(const std::string& url);

}  // namespace engine
