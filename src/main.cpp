// Process entry: standard output and error that cannot stop the launcher,
// the log file, then the install folder's lock, then the delegate, which is
// the process-wide application for as long as it lives; destroying it
// destroys the release pools.
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/base/Log.h"
#include "engine/platform/DesktopWindow.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/InstanceLock.h"
#include "engine/platform/MessageBox.h"
#include "engine/platform/StandardStream.h"
#include "src/AppDelegate.h"
#include "src/LauncherLog.h"
#include "src/installer/PackageSettings.h"

namespace {

// One launcher per install folder: a second one would download and extract
// into the same files as the first.
constexpr const char* kLockFileName = ".lornfell.lock";
constexpr const char* kCaption = "Lornfell";

// A second launch is usually a second click on the shortcut: the window
// already open comes forward instead of nothing happening.
void bringRunningLauncherForward(const std::string& lockPath) {
    const std::string published = engine::InstanceLock::readPublished(lockPath);
    char* end = nullptr;
    const unsigned long long window = std::strtoull(published.c_str(), &end, 10);
    if (window == 0 || end == published.c_str() || (*end != '\n' && *end != '\0')) {
        engine::log("The running launcher has no window to bring forward yet.");
        return;
    }
    std::string error;
    if (engine::bringWindowForward(static_cast<engine::NativeWindowHandle>(window), &error)) {
        engine::log("Asked the running launcher's window %llu to come forward.", window);
    } else {
        engine::log("Cannot bring the running launcher's window forward: %s", error.c_str());
    }
}

// The lock fails closed: a launcher that cannot tell whether another one
// runs in its folder must not download into it or start the game.
int refuseToRun(const std::string& reason) {
    engine::showMessageBox("The launcher cannot make sure it is the only one running in its folder (" +
                               reason + "). It exits without touching the folder.",
                           kCaption);
    return 1;
}

}  // namespace

int main() {
    engine::StandardStream::install();
    const std::string folder = engine::FileUtils::programDirectory();
    LauncherLog logFile(LauncherLog::defaultPath(), engine::executableVersion(), folder);

    // Without its own path the launcher has no folder to lock (and a
    // relative lock file would lock the working folder instead).
    if (folder.empty()) return refuseToRun("its own folder is unknown");
    const std::string lockPath = folder + kLockFileName;
    engine::InstanceLock instanceLock;
    switch (instanceLock.acquire(lockPath)) {
        case engine::InstanceLock::Result::Acquired:
            if (!instanceLock.replaced().empty()) {
                engine::log("%s was %s; replaced it with a fresh lock file.", lockPath.c_str(),
                            instanceLock.replaced().c_str());
            }
            break;
        case engine::InstanceLock::Result::HeldElsewhere:
            engine::log("Another launcher is running in %s; this one exits.", folder.c_str());
            bringRunningLauncherForward(lockPath);
            return 0;
        case engine::InstanceLock::Result::Unavailable:
            return refuseToRun(instanceLock.error());
        case engine::InstanceLock::Result::NotWritable:
            // A game on a read-only medium, or installed where this user may
            // not write, still starts: this launcher cannot download or
            // extract there either, so it cannot collide with another.
            engine::log("%s; this launcher cannot write in its folder, so it runs without its lock.",
                        instanceLock.error().c_str());
            break;
    }

    // Every setting is read here, once; everything below gets this value.
    using engine::extension::PackageSettings;
    const PackageSettings settings =
        PackageSettings::read([](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
    // What this build will fetch and accept, for whoever reads the log.
    engine::log("%s", settings.describe().c_str());
    if (!settings.describePace().empty()) engine::log("%s", settings.describePace().c_str());
    for (const std::string& problem : settings.paceProblems()) engine::log("%s", problem.c_str());

    AppDelegate app(settings);
    app.setWindowOpenedHandler([&instanceLock](engine::NativeWindowHandle window) {
        if (!instanceLock.publish(std::to_string(window) + "\n"))
            engine::log(
                "Cannot note this launcher's window in its lock file; a second launcher cannot bring it "
                "forward.");
    });
    const int status = engine::Application::instance()->run();
    if (const auto dropped = engine::StandardStream::output().droppedLines()) {
        engine::log("Standard output was not read in time: %llu lines went only to the log file.",
                    static_cast<unsigned long long>(dropped));
    }
    return status;
}
