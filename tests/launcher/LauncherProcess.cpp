/*
 * Runs the built launcher in a child process against a temporary install folder and lets a test
 * watch it from outside. An install folder gets its copy of the build first; the process object
 * then assembles environment and arguments from it, forks, and executes the copy. Waiting polls
 * the child without blocking and keeps its exit status, which the other process calls consult to
 * tell whether the child has been reaped. Helpers call Python scripts for test data and read back
 * what the started game recorded.
 */
#include "tests/launcher/LauncherProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/FileHelpers.h"

extern char** environ;

namespace fs = std::filesystem;

namespace launchertest {

namespace {

std::string binaryDir() {
    const char* dir = std::getenv("LORNFELL_BINARY_DIR");
    if (!dir) throw std::runtime_error("LORNFELL_BINARY_DIR is not set");
    return dir;
}

std::string sourceDir() {
    const char* dir = std::getenv("LORNFELL_SOURCE_DIR");
    if (!dir) throw std::runtime_error("LORNFELL_SOURCE_DIR is not set");
    return dir;
}

}  // namespace

LauncherBuild LauncherBuild::native() {
    return {(fs::path(binaryDir()) / "launcher").string(), {}, {}};
}

InstallFolder::InstallFolder(const std::string& folderName, LauncherBuild build) : build_(std::move(build)) {
    fs::path folder = root_.path() / folderName;
    fs::create_directories(folder);
    copyLauncherInto(folder.string());
    fs::create_directories(home_.path() / "Desktop");
    folder_ = folder.string() + "/";
}

InstallFolder::InstallFolder(const std::string& folderName, std::uint64_t spareBytes)
    : build_(LauncherBuild::native()) {
    fs::path folder = root_.path() / folderName;
    fs::create_directories(folder);
    fs::path built = fs::path(binaryDir()) / "launcher";
    std::uint64_t payload = 0;
    // Files take whole pages, so the sum allows for rounding up: a 5000-byte file occupies 8192
    // bytes and is counted as 9096. Without the allowance the copy itself could eat into
    // spareBytes or run out of room.
    for (const auto& entry : fs::recursive_directory_iterator(built))
        if (entry.is_regular_file()) payload += entry.file_size() + 4096;  // a page per file, at most
    const std::string options = "size=" + std::to_string(payload + spareBytes);
    // The mount has to come before the copy, which would otherwise land in the ordinary folder and
    // be hidden beneath the empty tmpfs.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
    copyLauncherInto(folder.string());
    fs::create_directories(home_.path() / "Desktop");
    folder_ = folder.string() + "/";
}

InstallFolder::~InstallFolder() {
    // This runs before root_ is destroyed, so the mount is detached before its parent folder goes.
    // MNT_DETACH succeeds even while a process still has its working directory inside.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

void InstallFolder::copyLauncherInto(const std::string& folder) {
    const fs::path built = build_.folder;
    fs::copy_file(built / "lorn_launcher_zizez.exe", fs::path(folder) / "lorn_launcher_zizez.exe");
    // Resources/, and lib/ of a shipped build (shared libraries found
    // through the executable's run path).
    for (const char* sub : {"Resources", "lib"})
        if (fs::exists(built / sub))
            fs::copy(built / sub, fs::path(folder) / sub, fs::copy_options::recursive);
}

LauncherProcess::LauncherProcess(const InstallFolder& install, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment, int standardOutput,
                                 int user) {
    outputPath_ = logDir_.file("output.txt");
    // Built up in layers where a later one wins: the test's own environment, minus the names
    // erased below, then the temporary home, the build's variables and last the caller's.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // Splits at the first '=' only, so "A=b=c" becomes A with the value "b=c".
        std::size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Values set on the test machine must not steer the launcher. A test that wants one passes it
    // in environment, which is applied after this.
    for (const char* name : {"XDG_DESKTOP_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "LORNFELL_PACKAGE_HOST",
                             "LORNFELL_PACKAGE_SHA256", "LORNFELL_LOW_SPEED_TIME", "LORNFELL_RETRY_BASE_MS"})
        variables.erase(name);
    variables["HOME"] = install.home();
    variables["XDG_DATA_HOME"] = install.home() + ".local/share";
    for (const auto& [name, value] : install.build().environment) variables[name] = value;
    for (const auto& [name, value] : environment) variables[name] = value;

    std::vector<std::string> envStrings;
    for (const auto& [name, value] : variables) envStrings.push_back(name + "=" + value);
    std::vector<std::string> argStrings = install.build().runner;
    argStrings.push_back(install.executable());
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());

    // These hold pointers into argStrings and envStrings, so neither vector nor its strings may
    // change from here until execve.
    std::vector<char*> argv, envp;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
        int out = standardOutput >= 0 ? standardOutput
                                      : ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both descriptors share one open file and its offset, so output and errors follow each
        // other instead of overwriting.
        dup2(out, 1);
        dup2(out, 2);
        // Nothing else of the test's: a pipe's read end kept here would make
        // the launcher a reader of its own output.
        closefrom(3);
        // Groups go first and the user id last: once root is given up, the process may no longer
        // change its groups.
        if (user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(user)) != 0 ||
                          setuid(static_cast<uid_t>(user)) != 0))
            _exit(125);
        if (chdir(install.folder().c_str()) != 0) _exit(126);
        // execve searches no PATH, so a runner's first entry has to be a usable path. It returns
        // only on failure, and wait() then reports 127; 126 means the folder could not be entered,
        // 125 that the user switch failed.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

LauncherProcess::~LauncherProcess() {
    // Once wait() has reaped the child, its pid may belong to another process, so only an unreaped
    // one is killed.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int LauncherProcess::wait(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (status_ < 0) {
        int raw = 0;
        pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // Exit code 3 gives 3; death by SIGKILL (9) gives 137. Storing it ends the polling for
            // good, as a child can be reaped only once.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

void LauncherProcess::kill(int signal) {
    if (status_ < 0) ::kill(pid_, signal);
}

bool LauncherProcess::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The condition may have come true between the check above and the exit, so it is asked
        // once more. A zero limit still polls the child once.
        if (wait(std::chrono::milliseconds(0)) >= 0) return condition();
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string LauncherProcess::output() const {
    return testsupport::fileExists(outputPath_) ? testsupport::readFile(outputPath_) : std::string();
}

SamplePackage makeSamplePackage(std::size_t dataBytes, const std::string& game) {
    testsupport::TempDir dir("lornfell-package");
    std::string zip = dir.file("lorn.zip");
    std::string command = "python3 '" + sourceDir() + "/tests/support/make_package.py' sample '" + zip +
                          "' " + std::to_string(dataBytes) + (game.empty() ? "" : " '" + game + "'") +
                          " > '" + dir.file("sha256") + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot build the sample package");
    std::string digest = testsupport::readFile(dir.file("sha256"));
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
    // Both values are in memory before dir is destroyed on return.
    return {testsupport::readFile(zip), digest};
}

bool writeBlankPicture(const std::string& path, int width, int height) {
    const std::string command = "python3 '" + sourceDir() + "/tests/support/make_blank_png.py' " +
                                std::to_string(width) + " " + std::to_string(height) + " '" + path + "'";
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> recordedGameArguments(const InstallFolder& install) {
    std::string path = install.path("lorn/arguments.txt");
    // Started detached: the game writes its record when it gets to run,
    // which on a loaded machine (or under Wine) can take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!testsupport::fileExists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!testsupport::fileExists(path)) return {};
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(path));
    // Empty lines are kept as empty entries, while a newline ending the file adds none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace launchertest
