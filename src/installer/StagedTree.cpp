#include "src/installer/StagedTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "src/installer/Descriptor.h"
#include "src/installer/ReasonText.h"

namespace engine::extension {

namespace {

int openFolder(int parentFd, const std::string& name) {
    return openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Names in a folder, read whole before anything in it changes.
bool listFolder(int fd, std::vector<std::string>* names) {
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    rewinddir(dir);
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

bool systemError(std::string* error, const std::string& what, const std::string& path) {
    *error = "cannot " + what + " " + quoted(path) + ": " + std::strerror(errno);
    return false;
}

// What stands at a staged entry's name in the install folder, if it stands in
// the way of the staged entry.
bool conflict(bool stagedFolder, const struct stat& existing, const std::string& path, std::string* error) {
    if (stagedFolder && S_ISLNK(existing.st_mode)) {
        *error =
            quoted(path) + " in the install folder is a symbolic link; the package is not moved through it";
        return true;
    }
    if (stagedFolder && !S_ISDIR(existing.st_mode)) {
        *error = quoted(path) + " in the install folder is a file where the package has a folder";
        return true;
    }
    if (!stagedFolder && S_ISDIR(existing.st_mode)) {
        *error = quoted(path) + " in the install folder is a folder where the package has a file";
        return true;
    }
    return false;
}

// Walks the staged tree below stagingFd and the matching folder below
// folderFd; with move, moves as it goes.
bool walk(int stagingFd, int folderFd, const std::string& prefix, bool move, std::string* error) {
    std::vector<std::string> names;
    if (!listFolder(stagingFd, &names)) return systemError(error, "read the staged folder", prefix);
    for (const std::string& name : names) {
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        struct stat staged;
        if (fstatat(stagingFd, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0) {
            return systemError(error, "inspect the staged", path);
        }
        bool stagedFolder = S_ISDIR(staged.st_mode);
        struct stat existing;
        if (fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return systemError(error, "inspect", path);
            if (move && renameat(stagingFd, name.c_str(), folderFd, name.c_str()) != 0) {
                return systemError(error, "move into place", path);
            }
            continue;
        }
        if (conflict(stagedFolder, existing, path, error)) return false;
        if (!stagedFolder) {
            if (move && renameat(stagingFd, name.c_str(), folderFd, name.c_str()) != 0) {
                return systemError(error, "move into place", path);
            }
            continue;
        }
        Descriptor stagedChild(openFolder(stagingFd, name));
        if (stagedChild.get() < 0) return systemError(error, "open the staged folder", path);
        Descriptor existingChild(openFolder(folderFd, name));
        if (existingChild.get() < 0) return systemError(error, "open folder", path);
        if (move && fchmod(existingChild.get(), staged.st_mode & 07777) != 0) {
            return systemError(error, "set the mode of folder", path);
        }
        if (!walk(stagedChild.get(), existingChild.get(), path, move, error)) return false;
    }
    return true;
}

}  // namespace

bool StagedTree::check(int stagingFd, int folderFd, std::string* error) {
    return walk(stagingFd, folderFd, "", false, error);
}

bool StagedTree::moveInto(int stagingFd, int folderFd, std::string* error) {
    return walk(stagingFd, folderFd, "", true, error);
}

bool StagedTree::remove(int parentFd, const std::string& name, std::string* error) {
    struct stat info;
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || systemError(error, "inspect", name);
    }
    if (S_ISDIR(info.st_mode)) {
        Descriptor folder(openFolder(parentFd, name));
        if (folder.get() < 0) return systemError(error, "open folder", name);
        // Its entries can only be removed while the owner may write to it.
        if ((info.st_mode & 0700) != 0700 && fchmod(folder.get(), 0700) != 0) {
            return systemError(error, "open up folder", name);
        }
        std::vector<std::string> names;
        if (!listFolder(folder.get(), &names)) return systemError(error, "read folder", name);
        for (const std::string& child : names) {
            std::string childError;
            if (!remove(folder.get(), child, &childError)) {
                *error = childError + " (in " + quoted(name) + ")";
                return false;
            }
        }
    }
    if (unlinkat(parentFd, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0) {
        return systemError(error, "remove", name);
    }
    return true;
}

}  // namespace engine::extension
