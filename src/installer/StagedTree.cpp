#include "src/installer/StagedTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

// Opens the folder at a '/'-separated path below rootFd, never following a
// link on the way; "" opens rootFd itself again.
int openPath(int rootFd, const std::string& path) {
    int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    std::size_t start = 0;
    while (fd >= 0 && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        int next = openFolder(fd, path.substr(start, end - start));
        ::close(fd);
        fd = next;
        start = end + 1;
    }
    return fd;
}

std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

std::string shown(const std::string& path) {
    return path.empty() ? std::string("the install folder") : quoted(path);
}

// Which mount a descriptor lies on. rename(2) works only within one mount
// (even two bind mounts of one file system refuse it), so that is what is
// compared; the device number stands in where the mount id is unknown.
unsigned long long mountOf(int fd) {
    struct statx info;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0)
        return info.stx_mnt_id;
    struct stat plain;
    if (fstat(fd, &plain) != 0) return 0;
    return static_cast<unsigned long long>(plain.st_dev) | (1ULL << 63);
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

// A folder of the install folder that takes staged entries: it must lie on
// the staging's mount, let this user add and remove entries, and take the
// staged folder's mode when that differs from its own (probed by setting the
// mode it already has, which changes nothing).
bool checkFolderTakesEntries(int fd, unsigned long long stagingMount, const std::string& path, int stagedMode,
                             std::string* error) {
    if (mountOf(fd) != stagingMount) {
        *error =
            shown(path) + " lies on another file system (a mount point); the update cannot be moved into it";
        return false;
    }
    if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        *error = "cannot write to " + shown(path) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) return systemError(error, "inspect", path);
    if (stagedMode >= 0 && static_cast<int>(info.st_mode & 07777) != stagedMode &&
        fchmod(fd, info.st_mode & 07777) != 0) {
        *error = "cannot set the mode of " + shown(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A file (or link) of the install folder that a staged file replaces.
bool checkReplaceable(int parentFd, const std::string& name, const struct stat& existing,
                      const std::string& path, std::string* error) {
    struct stat parent;
    if (fstat(parentFd, &parent) != 0) return systemError(error, "inspect", parentOf(path));
    const uid_t self = geteuid();
    if ((parent.st_mode & S_ISVTX) != 0 && self != 0 && existing.st_uid != self && parent.st_uid != self) {
        *error =
            quoted(path) + " belongs to another user in a folder with the sticky bit; it cannot be replaced";
        return false;
    }
    if (!S_ISREG(existing.st_mode)) return true;
    // O_NONBLOCK: a FIFO swapped in meanwhile must not hold the check.
    Descriptor file(openat(parentFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (file.get() >= 0 && ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        *error = quoted(path) + " is immutable or append-only; it cannot be replaced";
        return false;
    }
    return true;
}

// The folder below the staging's aside folder that mirrors one folder of the
// install folder, made when the first entry of it is set aside.
class AsideFolder {
public:
    AsideFolder(AsideFolder* parent, int ownerFd, std::string name)
        : parent_(parent), ownerFd_(ownerFd), name_(std::move(name)) {}
    int get() {
        if (fd_.get() >= 0) return fd_.get();
        int owner = parent_ ? parent_->get() : ownerFd_;
        if (owner < 0) return -1;
        if (mkdirat(owner, name_.c_str(), 0700) != 0 && errno != EEXIST) return -1;
        fd_.reset(openFolder(owner, name_));
        return fd_.get();
    }

private:
    AsideFolder* parent_;
    int ownerFd_;
    std::string name_;
    Descriptor fd_;
};

// Removes from a staged folder everything that is neither a regular file nor
// a folder (the extractor makes nothing else), so that renaming the folder
// into place whole never brings a link along.
bool pruneForeign(int stagedFd, const std::string& prefix, std::string* error) {
    std::vector<std::string> names;
    if (!listFolder(stagedFd, &names)) return systemError(error, "read the staged folder", prefix);
    for (const std::string& name : names) {
        const std::string path = prefix + "/" + name;
        struct stat info;
        if (fstatat(stagedFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return systemError(error, "inspect the staged", path);
        if (S_ISREG(info.st_mode)) continue;
        if (!S_ISDIR(info.st_mode)) {
            if (unlinkat(stagedFd, name.c_str(), 0) != 0)
                return systemError(error, "remove the staged", path);
            continue;
        }
        Descriptor child(openFolder(stagedFd, name));
        if (child.get() < 0) return systemError(error, "open the staged folder", path);
        if (!pruneForeign(child.get(), path, error)) return false;
    }
    return true;
}

struct Walk {
    bool move = false;
    unsigned long long stagingMount = 0;
    std::vector<StagedTree::Step>* steps = nullptr;
    std::string* error = nullptr;
};

bool walk(Walk& w, int stagingFd, int folderFd, const std::string& prefix, AsideFolder* aside) {
    std::vector<std::string> names;
    if (!listFolder(stagingFd, &names)) return systemError(w.error, "read the staged folder", prefix);
    for (const std::string& name : names) {
        if (prefix.empty() && name == StagedTree::kAsideName) continue;
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        struct stat staged;
        if (fstatat(stagingFd, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) != 0) {
            return systemError(w.error, "inspect the staged", path);
        }
        // Only files and folders the extractor made are moved; a link or
        // anything else found in the staging stays there.
        const bool stagedFolder = S_ISDIR(staged.st_mode);
        if (!stagedFolder && !S_ISREG(staged.st_mode)) continue;
        struct stat existing;
        if (fstatat(folderFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return systemError(w.error, "inspect", path);
            if (w.move) {
                if (stagedFolder) {
                    Descriptor stagedChild(openFolder(stagingFd, name));
                    if (stagedChild.get() < 0) return systemError(w.error, "open the staged folder", path);
                    if (!pruneForeign(stagedChild.get(), path, w.error)) return false;
                }
                if (renameat(stagingFd, name.c_str(), folderFd, name.c_str()) != 0)
                    return systemError(w.error, "move into place", path);
                w.steps->push_back({StagedTree::Step::Kind::Placed, path, 0});
            }
            continue;
        }
        if (conflict(stagedFolder, existing, path, w.error)) return false;
        if (!stagedFolder) {
            if (!w.move) {
                if (!checkReplaceable(folderFd, name, existing, path, w.error)) return false;
                continue;
            }
            int asideFd = aside->get();
            if (asideFd < 0) return systemError(w.error, "make room to set aside", path);
            if (renameat(folderFd, name.c_str(), asideFd, name.c_str()) != 0)
                return systemError(w.error, "set aside", path);
            w.steps->push_back({StagedTree::Step::Kind::SetAside, path, 0});
            if (renameat(stagingFd, name.c_str(), folderFd, name.c_str()) != 0)
                return systemError(w.error, "move into place", path);
            w.steps->push_back({StagedTree::Step::Kind::Placed, path, 0});
            continue;
        }
        Descriptor stagedChild(openFolder(stagingFd, name));
        if (stagedChild.get() < 0) return systemError(w.error, "open the staged folder", path);
        Descriptor existingChild(openFolder(folderFd, name));
        if (existingChild.get() < 0) return systemError(w.error, "open folder", path);
        const unsigned stagedMode = staged.st_mode & 07777;
        if (!w.move) {
            if (!checkFolderTakesEntries(existingChild.get(), w.stagingMount, path,
                                         static_cast<int>(stagedMode), w.error))
                return false;
        } else if ((existing.st_mode & 07777) != stagedMode) {
            if (fchmod(existingChild.get(), stagedMode) != 0)
                return systemError(w.error, "set the mode of folder", path);
            w.steps->push_back({StagedTree::Step::Kind::ModeChanged, path, existing.st_mode & 07777});
        }
        AsideFolder asideChild(aside, -1, name);
        if (!walk(w, stagedChild.get(), existingChild.get(), path, &asideChild)) return false;
    }
    return true;
}

// Moves one entry between two trees at the same relative path.
bool moveBetween(int fromRoot, int toRoot, const std::string& path, std::string* error) {
    Descriptor from(openPath(fromRoot, parentOf(path)));
    Descriptor to(openPath(toRoot, parentOf(path)));
    if (from.get() < 0 || to.get() < 0) return systemError(error, "reach the folder of", path);
    const std::string name = baseOf(path);
    if (renameat(from.get(), name.c_str(), to.get(), name.c_str()) != 0)
        return systemError(error, "move back", path);
    return true;
}

bool restoreFolder(int asideFd, int folderFd, const std::string& prefix, std::string* error) {
    std::vector<std::string> names;
    if (!listFolder(asideFd, &names)) return systemError(error, "read the set-aside folder", prefix);
    bool ok = true;
    for (const std::string& name : names) {
        std::string path = prefix.empty() ? name : prefix + "/" + name;
        struct stat info;
        if (fstatat(asideFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = systemError(error, "inspect the set-aside", path);
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (renameat(asideFd, name.c_str(), folderFd, name.c_str()) != 0)
                ok = systemError(error, "put back", path);
            continue;
        }
        Descriptor asideChild(openFolder(asideFd, name));
        Descriptor folderChild(openFolder(folderFd, name));
        if (asideChild.get() < 0 || folderChild.get() < 0) {
            ok = systemError(error, "open folder", path);
            continue;
        }
        ok = restoreFolder(asideChild.get(), folderChild.get(), path, error) && ok;
    }
    return ok;
}

}  // namespace

bool StagedTree::check(int stagingFd, int folderFd, std::string* error) {
    Walk w;
    w.stagingMount = mountOf(stagingFd);
    w.error = error;
    if (!checkFolderTakesEntries(folderFd, w.stagingMount, "", -1, error)) return false;
    AsideFolder aside(nullptr, stagingFd, kAsideName);
    return walk(w, stagingFd, folderFd, "", &aside);
}

bool StagedTree::moveInto(int stagingFd, int folderFd, std::vector<Step>* steps, std::string* error) {
    Walk w;
    w.move = true;
    w.steps = steps;
    w.error = error;
    AsideFolder aside(nullptr, stagingFd, kAsideName);
    return walk(w, stagingFd, folderFd, "", &aside);
}

bool StagedTree::rollBack(int stagingFd, int folderFd, const std::vector<Step>& steps, std::string* error) {
    Descriptor aside(openFolder(stagingFd, kAsideName));
    bool ok = true;
    // Every step is undone even when one cannot be: the more of the old
    // version is back, the better. The first failure is the one reported.
    std::string first;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        std::string problem;
        bool done = true;
        switch (step->kind) {
            case Step::Kind::Placed:
                done = moveBetween(folderFd, stagingFd, step->path, &problem);
                break;
            case Step::Kind::SetAside:
                done = aside.get() >= 0 ? moveBetween(aside.get(), folderFd, step->path, &problem)
                                        : systemError(&problem, "open the set-aside folder for", step->path);
                break;
            case Step::Kind::ModeChanged: {
                Descriptor folder(openPath(folderFd, step->path));
                done = folder.get() >= 0 && fchmod(folder.get(), step->oldMode) == 0;
                if (!done) systemError(&problem, "restore the mode of folder", step->path);
                break;
            }
        }
        if (!done && ok) first = problem;
        ok = ok && done;
    }
    if (!ok) *error = first;
    return ok;
}

bool StagedTree::restoreSetAside(int stagingFd, int folderFd, std::string* error) {
    Descriptor aside(openFolder(stagingFd, kAsideName));
    if (aside.get() < 0) return errno == ENOENT || systemError(error, "open", kAsideName);
    return restoreFolder(aside.get(), folderFd, "", error);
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
