// POSIX: posix_spawn in a new session, closing every descriptor above 2.
#include "engine/platform/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"

extern char** environ;

namespace engine {

namespace {

// Owns the spawn attributes and file actions for the duration of one start.
class SpawnSetup {
public:
    // Each outcome is remembered separately, so the destructor destroys just what was initialised.
    SpawnSetup() {
        okAttr_ = posix_spawnattr_init(&attr_) == 0;
        okActions_ = posix_spawn_file_actions_init(&actions_) == 0;
    }
    ~SpawnSetup() {
        if (okAttr_) posix_spawnattr_destroy(&attr_);
        if (okActions_) posix_spawn_file_actions_destroy(&actions_);
    }
    // A copy would destroy the same attributes twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Must return true before attr() and actions() are handed to posix_spawn.
    bool prepare() {
        if (!okAttr_ || !okActions_) return false;
        // The child starts with default signal handling and nothing blocked,
        // whatever the launcher had set up for itself.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // The mask and default-signal sets take effect only with their flags. SETSID gives the
        // child its own session, away from the launcher's terminal.
        short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        return posix_spawnattr_setflags(&attr_, flags) == 0 && posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }

    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_{};
    posix_spawn_file_actions_t actions_{};
    bool okAttr_ = false;
    bool okActions_ = false;
};

}  // namespace

// The arguments become argv unchanged, so the first one must be the program name; path is not
// added. True means the process was started, not that it went on to succeed.
bool startDetachedProcess(const std::string& path, const std::vector<std::string>& arguments) {
    SpawnSetup setup;
    if (!setup.prepare()) {
        log("startDetachedProcess: cannot prepare the start of %s", path.c_str());
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow the caller's strings, which outlive the call. The cast is needed only
    // for the signature, as posix_spawn does not modify them.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno. It takes path as
    // given, with no search through PATH.
    int error = posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
    if (error != 0) {
        log("startDetachedProcess: cannot start %s: %s", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

// Links are followed, so the check and the change both apply to the target, which must be a
// regular file.
bool ensureOwnerExecutable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_mode & S_IXUSR) return true;
    // Masking drops the file type bits and keeps the existing permissions: 0644 becomes 0744, with
    // group and others unchanged.
    mode_t mode = (info.st_mode & 07777) | S_IXUSR;
    if (chmod(path.c_str(), mode) != 0) {
        log("ensureOwnerExecutable: cannot mark %s executable: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace engine
