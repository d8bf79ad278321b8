// Linux: the umask as /proc/self/status reports it (since Linux 4.7).
#include "engine/platform/FileCreationMask.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace engine {

unsigned fileCreationMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    }
    // Without /proc the mask can only be read by setting it, briefly.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

}  // namespace engine
