// Process entry: the log file first, then the install folder's lock, then the
// delegate, which is the process-wide application for as long as it lives;
// destroying it destroys the release pools.
#include "engine/base/Log.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/InstanceLock.h"
#include "src/AppDelegate.h"
#include "src/LauncherLog.h"
#include "src/installer/PackageSettings.h"

namespace {

// One launcher per install folder: a second one would download and extract
// into the same files as the first.
constexpr const char* kLockFileName = ".lornfell.lock";

}  // namespace

int main() {
    const std::string folder = engine::FileUtils::programDirectory();
    LauncherLog logFile(LauncherLog::defaultPath(), engine::executableVersion(), folder);

    engine::InstanceLock instanceLock;
    // Without its own path the launcher has no folder to lock (and a relative
    // lock file would lock the working folder instead).
    auto result = folder.empty() ? engine::InstanceLock::Result::Unavailable
                                 : instanceLock.acquire(folder + kLockFileName);
    switch (result) {
        case engine::InstanceLock::Result::Acquired:
            break;
        case engine::InstanceLock::Result::HeldElsewhere:
            engine::log("Another launcher is running in %s; this one exits.", folder.c_str());
            return 0;
        case engine::InstanceLock::Result::Unavailable:
            // A folder that cannot hold the lock file cannot hold the game
            // either; the install reports that itself.
            engine::log("Running without the single-launcher lock: %s",
                        folder.empty() ? "the launcher's folder is unknown" : instanceLock.error().c_str());
            break;
    }

    // What this build will fetch and accept, for whoever reads the log.
    engine::log("%s", engine::extension::PackageSettings::describe().c_str());

    AppDelegate app;
    return engine::Application::instance()->run();
}
