#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "engine/platform/Executable.h"

namespace engine {

std::string executablePath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return "";
    return std::string(buffer, static_cast<size_t>(length));
}

std::vector<std::string> processArguments() {
    // NUL-separated arguments, each one terminated.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type end = content.find('\0', start);
        if (end == std::string::npos) end = content.size();
        arguments.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// An ELF file carries no version block: the version is the one it was built
// as.
std::string executableVersion() {
#ifdef LORNFELL_VERSION_STRING
    return formatFourPartVersion(LORNFELL_VERSION_STRING);
#else
    return "";
#endif
}

}  // namespace engine
