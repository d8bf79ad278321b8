#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace launchertest {

// Which build of the launcher a test runs and how: this build's own (the
// default), or another one through a runner such as Wine.
struct LauncherBuild {
    // The deployable folder: the executable and Resources/.
    std::string folder;
    // Put before the executable on the command line; empty: run it directly.
    std::vector<std::string> runner;
    // What the runner needs; it wins over the install folder's HOME.
    std::map<std::string, std::string> environment;

    static LauncherBuild native();
};

// An install folder with a copy of the built launcher (a copy, not a link:
// the launcher finds its folder through its own executable path) and a home
// folder of its own for shortcuts, both temporary.
class InstallFolder {
public:
    explicit InstallFolder(const std::string& folderName = "Lornfell Launcher",
                           LauncherBuild build = LauncherBuild::native());
    // The same on a file system of its own (a tmpfs) with only spareBytes
    // free once the launcher is copied in. Mounting needs the right to mount;
    // without it mounted() is false and the folder is an ordinary one.
    InstallFolder(const std::string& folderName, std::uint64_t spareBytes);
    ~InstallFolder();
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;
    bool mounted() const { return mounted_; }
    // The launcher folder, trailing '/'.
    std::string folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + name; }
    std::string home() const { return home_.folder(); }
    std::string executable() const { return folder_ + "lorn_launcher_zizez.exe"; }
    const LauncherBuild& build() const { return build_; }

private:
    testsupport::TempDir root_{"lornfell-install"};
    testsupport::TempDir home_{"lornfell-home"};
    LauncherBuild build_;
    std::string folder_;
    bool mounted_ = false;

    void copyLauncherInto(const std::string& folder);
};

// The launcher executable running in its own process, standard output and
// error collected in a file, or given to a descriptor of the test's (the
// write end of a pipe, say; the launcher then gets no other descriptor of
// the test's, so a test holding the read end is its only reader).
class LauncherProcess {
public:
    // standardOutput >= 0: the descriptor given as standard output and
    // error. user >= 0: the launcher runs under that user and group id (the
    // test runs as root and has given the user what it may use).
    LauncherProcess(const InstallFolder& install, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment, int standardOutput = -1,
                    int user = -1);
    ~LauncherProcess();
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    // Waits for the exit; -1 when the limit passed first (the process is
    // then still running), otherwise the exit status, 128 + n for signal n.
    int wait(std::chrono::milliseconds limit);
    void kill(int signal);
    pid_t pid() const { return pid_; }
    // What the launcher wrote; empty when its output went to a descriptor.
    std::string output() const;
    // Waits until condition() holds while the process runs; false when the
    // process ended or the limit passed first.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string outputPath_;
    testsupport::TempDir logDir_{"lornfell-log"};
};

// The sample game package (tests/support/make_package.py sample): archive
// bytes and SHA-256 digest.
struct SamplePackage {
    std::string bytes;
    std::string sha256;
};
// game: a program packed as lorn/lorn.exe instead of the shell sample game.
SamplePackage makeSamplePackage(std::size_t dataBytes, const std::string& game = "");

// Writes a black picture of width x height pixels to path (through
// tests/support/make_blank_png.py, which never holds its pixels); false when
// it could not.
bool writeBlankPicture(const std::string& path, int width, int height);

// The lines the sample game recorded, or empty when it has not run.
std::vector<std::string> recordedGameArguments(const InstallFolder& install);

}  // namespace launchertest
