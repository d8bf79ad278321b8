#include "engine/platform/linux/FileUtilsLinux.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/platform/Executable.h"

namespace engine {

namespace {

std::mutex instanceMutex;
FileUtils* sharedInstance = nullptr;

// Names in a folder, "." and ".." left out, sorted so that listings do not
// depend on the file system's enumeration order.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A real folder: symbolic links are never taken for the folder they point to,
// so tree walks stay inside the tree.
bool isRealDirectory(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeTree(const std::string& path) {
    std::string prefix;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash + 1;
        prefix = path.substr(0, end);
        start = end;
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0) continue;
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

void collectTree(const std::string& folder, std::vector<std::string>* files) {
    for (const std::string& name : entriesOf(folder)) {
        std::string path = folder + name;
        if (isRealDirectory(path)) {
            files->push_back(path + '/');
            collectTree(path + '/', files);
        } else {
            files->push_back(path);
        }
    }
}

}  // namespace

FileUtils* FileUtils::instance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!sharedInstance) {
        auto* created = new FileUtilsLinux();
        if (created->init()) {
            sharedInstance = created;
        } else {
            delete created;
        }
    }
    return sharedInstance;
}

std::string FileUtils::programDirectory() {
    static const std::string directory = [] {
        std::string executable = executablePath();
        std::size_t slash = executable.rfind('/');
        return slash == std::string::npos ? std::string() : executable.substr(0, slash + 1);
    }();
    return directory;
}

FileUtilsLinux::~FileUtilsLinux() = default;

std::string FileUtilsLinux::getWritablePath() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!writablePathOverride_.empty()) return writablePathOverride_;

    std::string executable = executablePath();
    std::size_t slash = executable.rfind('/');
    std::string baseName = slash == std::string::npos ? executable : executable.substr(slash + 1);
    std::size_t dot = baseName.rfind('.');
    if (dot != std::string::npos && dot > 0) baseName.resize(dot);

    // The data home must be absolute to count; a relative value is ignored.
    std::string dataHome;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/') {
        dataHome = xdg;
    } else if (home && home[0] == '/') {
        dataHome = std::string(home) + "/.local/share";
    }
    if (!dataHome.empty() && !baseName.empty()) {
        std::string candidate = dataHome;
        if (candidate.back() != '/') candidate += '/';
        candidate += baseName + '/';
        if (makeTree(candidate) && directoryExistsAt(candidate)) return candidate;
    }
    return programDirectory();
}

bool FileUtilsLinux::fileExistsAt(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (path.empty()) return false;
    std::string full = isAbsolutePath(path) ? path : defaultResourceRoot_ + path;
    struct stat info;
    return stat(toOpenablePath(full).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FileUtilsLinux::directoryExistsAt(const std::string& path) const {
    struct stat info;
    return stat(toOpenablePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileUtilsLinux::createDirectory(const std::string& path) {
    if (directoryExists(path)) return true;
    std::string openable = toOpenablePath(path);
    struct stat info;
    if (stat(openable.c_str(), &info) == 0) return true;

    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash + 1;
        std::string prefix = path.substr(0, end);
        start = end;
        if (directoryExists(prefix)) continue;
        if (mkdir(toOpenablePath(prefix).c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool FileUtilsLinux::removeDirectory(const std::string& path) {
    std::string folder = path;
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string openable = toOpenablePath(folder);
    for (const std::string& name : entriesOf(openable)) {
        std::string entry = folder + name;
        bool removed = isRealDirectory(toOpenablePath(entry)) ? removeDirectory(entry + '/')
                                                              : unlink(toOpenablePath(entry).c_str()) == 0;
        if (!removed) return false;
    }
    return rmdir(openable.c_str()) == 0;
}

bool FileUtilsLinux::removeFile(const std::string& path) {
    return unlink(toOpenablePath(path).c_str()) == 0;
}

bool FileUtilsLinux::renameFile(const std::string& oldPath, const std::string& newPath) {
    // rename(2) replaces an existing target in one step, so the new name never
    // goes missing in between.
    return std::rename(toOpenablePath(oldPath).c_str(), toOpenablePath(newPath).c_str()) == 0;
}

bool FileUtilsLinux::renameFileIn(const std::string& directory, const std::string& oldName,
                                  const std::string& newName) {
    return renameFile(directory + oldName, directory + newName);
}

int64_t FileUtilsLinux::fileSize(const std::string& path) {
    struct stat info;
    if (stat(toOpenablePath(path).c_str(), &info) != 0) return 0;
    return static_cast<int64_t>(info.st_size);
}

std::vector<std::string> FileUtilsLinux::listFiles(const std::string& directory) const {
    std::vector<std::string> files;
    std::string folder = resolveDirectoryPath(directory);
    if (folder.empty() || !directoryExists(folder)) return files;
    if (folder.back() != '/') folder += '/';
    for (const std::string& name : entriesOf(toOpenablePath(folder))) {
        std::string path = folder + name;
        files.push_back(isRealDirectory(toOpenablePath(path)) ? path + '/' : path);
    }
    return files;
}

void FileUtilsLinux::listFilesRecursively(const std::string& directory,
                                          std::vector<std::string>* files) const {
    std::string folder = resolveDirectoryPath(directory);
    if (!files || folder.empty() || !directoryExists(folder)) return;
    if (folder.back() != '/') folder += '/';
    collectTree(folder, files);
}

}  // namespace engine
