/*
 * Serves file queries and changes through POSIX calls, behind one shared object that is built on
 * first use. Paths from callers go through toOpenablePath before the system sees them, and the
 * folder changes lean on FolderHandle for creating and deleting whole trees. Existence and size
 * queries follow symbolic links, while removing a folder first insists on a real one. Failures
 * come back as false, 0 or a fallback folder, with no message logged here.
 */
#include "engine/platform/linux/FileUtilsLinux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/platform/Executable.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FolderHandle.h"

namespace engine {

namespace {

// Guards the creation and reading of sharedInstance, so two threads asking first at the same time
// cannot build two services.
std::mutex instanceMutex;
FileUtils* sharedInstance = nullptr;

// A real folder: symbolic links are never taken for the folder they point to,
// so tree walks stay inside the tree.
bool isRealDirectory(const std::string& path) {
    FileStatus info;
    return FileStatus::ofPath(path, &info) && info.isFolder();
}

}  // namespace

// The lock is held through init(), so no thread sees a half-prepared service. A failed init()
// leaves the pointer null: this call returns null and the next one tries again from scratch.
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

FileUtilsLinux::~FileUtilsLinux() = default;

// An override wins over everything else. Otherwise, with HOME=/home/u, no XDG_DATA_HOME and the
// executable /opt/game/game.bin, the result is /home/u/.local/share/game/.
std::string FileUtilsLinux::getWritablePath() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!writablePathOverride_.empty()) return writablePathOverride_;

    std::string executable = executablePath();
    std::size_t slash = executable.rfind('/');
    std::string baseName = slash == std::string::npos ? executable : executable.substr(slash + 1);
    std::size_t dot = baseName.rfind('.');
    // A dot in first place is part of the name, not the start of an extension: ".game" stays whole
    // instead of becoming empty.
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
    // executablePath() gives an empty string on failure. Without a base name the candidate would
    // be the data home itself, shared with other programs, so that case falls through to the
    // program directory.
    if (!dataHome.empty() && !baseName.empty()) {
        std::string candidate = dataHome;
        if (candidate.back() != '/') candidate += '/';
        candidate += baseName + '/';
        if (FolderHandle::makeFolders(candidate, 0755) && directoryExistsAt(candidate)) return candidate;
    }
    return programDirectory();
}

// Anything that exists and is not a folder counts, devices and pipes included; a dangling link
// does not. A relative path is appended to defaultResourceRoot_ as it stands, so the root has to
// bring its own trailing slash.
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
    return FolderHandle::makeFolders(openable, 0755);
}

bool FileUtilsLinux::removeDirectory(const std::string& path) {
    // Trailing slashes go first, because with one the system resolves a final link to its target.
    // A lone "/" is kept.
    std::string folder = toOpenablePath(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Only a real folder: a link named here goes unfollowed and stays.
    if (!isRealDirectory(folder)) return false;
    // The tree is removed by name through a handle on its parent: "/data/old" splits into "/data"
    // and "old", "/old" into "/" and "old", and a bare "old" is taken from ".".
    const std::size_t slash = folder.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    const FolderHandle handle = FolderHandle::open(parent);
    return handle.valid() && handle.removeTree(folder.substr(slash == std::string::npos ? 0 : slash + 1));
}

bool FileUtilsLinux::removeFile(const std::string& path) {
    return ::unlink(toOpenablePath(path).c_str()) == 0;
}

bool FileUtilsLinux::renameFile(const std::string& oldPath, const std::string& newPath) {
    // rename(2) replaces an existing target in one step, so the new name never
    // goes missing in between.
    return std::rename(toOpenablePath(oldPath).c_str(), toOpenablePath(newPath).c_str()) == 0;
}

// The names are appended directly, so directory must end in '/'.
bool FileUtilsLinux::renameFileIn(const std::string& directory, const std::string& oldName,
                                  const std::string& newName) {
    return renameFile(directory + oldName, directory + newName);
}

// A missing file and an empty one both give 0; callers that must tell them apart need a separate
// existence check.
int64_t FileUtilsLinux::fileSize(const std::string& path) {
    struct stat info;
    if (stat(toOpenablePath(path).c_str(), &info) != 0) return 0;
    return static_cast<int64_t>(info.st_size);
}

}  // namespace engine
