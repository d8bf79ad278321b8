// Linux: the freedesktop base-directory and user-directory conventions.
#include "engine/platform/SpecialFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "engine/platform/linux/XdgUserDirs.h"

namespace engine {

namespace {

// Unset and empty variables look the same to the callers, as the base-directory rules require.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empty stays empty, because an empty result means "no folder" and must not turn into "/".
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Creates every missing folder of an absolute path.
bool makeFolders(const std::string& path) {
    // The last round has slash at npos, so substr yields the whole path: "/a/b" makes "/a", then
    // "/a/b".
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST also arises when a plain file has the name, so the end result is checked.
    return isDirectory(path);
}

// A file that cannot be opened reads as empty text, which the parser treats as having no entry.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Tries the environment variable, then user-dirs.dirs, then ~/Desktop. The chosen folder must
// already exist; it is not created, and a missing one gives an empty string without trying the
// next source.
std::string desktopFolder() {
    std::string home = environment("HOME");
    std::string folder = environment("XDG_DESKTOP_DIR");
    // A relative value is invalid and ignored, as for every XDG variable.
    if (!folder.empty() && folder.front() != '/') folder.clear();
    if (folder.empty()) {
        std::string configHome = environment("XDG_CONFIG_HOME");
        if (configHome.empty() && !home.empty()) configHome = home + "/.config";
        if (!configHome.empty()) folder = xdgUserDir(readFile(configHome + "/user-dirs.dirs"), "XDG_DESKTOP_DIR", home);
    }
    if (folder.empty() && !home.empty()) folder = home + "/Desktop";
    if (folder.empty() || !isDirectory(folder)) return std::string();
    return withSlash(folder);
}

// Unlike the desktop folder, this one is created when missing, so a non-empty result exists.
std::string applicationMenuFolder() {
    std::string dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/') {
        std::string home = environment("HOME");
        if (home.empty()) return std::string();
        dataHome = home + "/.local/share";
    }
    std::string folder = dataHome + "/applications";
    if (!makeFolders(folder)) return std::string();
    return withSlash(folder);
}

// Only works out the name; the folder may not exist yet.
std::string userStateFolder() {
    std::string stateHome = environment("XDG_STATE_HOME");
    if (stateHome.empty() || stateHome.front() != '/') {
        std::string home = environment("HOME");
        if (home.empty()) return std::string();
        stateHome = home + "/.local/state";
    }
    return withSlash(stateHome);
}

}  // namespace engine
