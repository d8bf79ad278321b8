// Linux: the desktop's handler is xdg-open, started with posix_spawnp. Its
// exit is reaped by a detached thread so that no zombie stays behind.
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/base/Log.h"
#include "engine/platform/UrlOpener.h"

extern char** environ;

namespace engine {

bool openUrl(const std::string& url) {
    // xdg-open takes a leading '-' for an option; such a text is no URL.
    if (url.empty() || url[0] == '-') return false;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (result != 0) {
        log("openUrl: cannot start xdg-open (error %d)", result);
        return false;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace engine
