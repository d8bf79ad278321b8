/*
 * Sets up a private Wine prefix and starts Windows programs in it. shared() constructs the one
 * instance, whose boot() initialises the prefix and leaves a wineserver running. Everything is
 * started through spawn() and collected through waitFor(): run() blocks until the program ends or
 * is killed, while Program keeps the pid so the test can go on beside it. Output goes to files in
 * temporary folders and is read back from there.
 */
#include "tests/support/WinePrefix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/support/FileHelpers.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr const char* kLoader = "/usr/lib/wine/wine64";
constexpr const char* kServer = "/usr/lib/wine/wineserver64";

// Starts argv with the test's environment plus extra, output to outputPath;
// the child's pid, or -1.
pid_t spawn(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& extra,
            const std::string& outputPath) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Values in extra replace inherited ones, and the map leaves one entry per name.
    for (const auto& [name, value] : extra) variables[name] = value;
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : variables) envStrings.push_back(name + "=" + value);
    std::vector<std::string> argStrings = arguments;
    // All strings and pointer arrays are built before fork(), because in a child of a threaded
    // process allocating memory may deadlock. The pointers refer into argStrings and envStrings,
    // which must not change from here on.
    std::vector<char*> argv, envp;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        // _exit() skips the test process's exit handlers and buffered output, which the child has
        // copies of. Status 126 means the redirection failed, 127 that the program could not be
        // executed.
        if (out < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Descriptors of the test must not stay open in a wineserver that lives on after this
        // call.
        closefrom(3);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The child's exit status, or -1 when it did not end within limit (then,
// with kill, it is killed; without, it runs on).
int waitFor(pid_t pid, std::chrono::milliseconds limit, bool kill = true) {
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        if (std::chrono::steady_clock::now() > deadline) {
            // The parameter hides the function of the same name, hence the :: in the call below.
            if (!kill) return -1;
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

WinePrefix& WinePrefix::shared() {
    // Built once, on the first call, and destroyed at normal process exit. A failed boot is not
    // retried: later callers get the same object with ready() false.
    static WinePrefix prefix;
    return prefix;
}

WinePrefix::WinePrefix() {
    ready_ = boot();
}

WinePrefix::~WinePrefix() {
    // The server and anything still running in the prefix go with it.
    const pid_t pid = spawn({kServer, "-k"}, environment(), root_.file("wineserver-kill.txt"));
    // The wait matters because root_, the folder holding the prefix, is removed right after this
    // body.
    if (pid > 0) waitFor(pid, std::chrono::seconds(30));
}

std::string WinePrefix::loader() {
    return kLoader;
}

std::map<std::string, std::string> WinePrefix::environment() const {
    return {{"WINEPREFIX", root_.file("prefix")},
            {"HOME", root_.file("home")},
            {"WINEDEBUG", "-all"},
            // No browser engine or .NET to install, no menu entries written
            // into the machine's own desktop.
            {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
            {"WINELOADER", kLoader},
            {"WINESERVER", kServer}};
}

std::string WinePrefix::windowsPath(const std::string& path) {
    std::string out = "Z:";
    // For example, /tmp/a.txt becomes Z:\tmp\a.txt.
    for (char c : path) out += c == '/' ? '\\' : c;
    return out;
}

bool WinePrefix::boot() {
    if (access(kLoader, X_OK) != 0) {
        error_ = std::string(kLoader) + " is missing (install wine64)";
        return false;
    }
    fs::create_directories(root_.path() / "home");
    // wineboot returns before the registry is on disk; the server's exit
    // (-w) says it is. Then a server that stays a minute after its last
    // client keeps every later start quick.
    int status = waitFor(spawn({kLoader, "wineboot", "--init"}, environment(), root_.file("wineboot.txt")),
                         std::chrono::minutes(3));
    if (status == 0)
        status = waitFor(spawn({kServer, "-w"}, environment(), root_.file("wineserver-wait.txt")),
                         std::chrono::minutes(3));
    if (status != 0) {
        error_ = "wineboot failed (" + std::to_string(status) + "): " + readFile(root_.file("wineboot.txt"));
        return false;
    }
    // With -p60 the server goes into the background and the process started here exits, so status
    // 0 means it is up, not that it has ended.
    status = waitFor(spawn({kServer, "-p60"}, environment(), root_.file("wineserver.txt")),
                     std::chrono::seconds(30));
    if (status != 0) {
        error_ = "wineserver did not start: " + readFile(root_.file("wineserver.txt"));
        return false;
    }
    return true;
}

std::string WinePrefix::run(const std::vector<std::string>& arguments, int* exitCode,
                            std::chrono::milliseconds limit) const {
    std::vector<std::string> argv = {kLoader};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    TempDir output("lornfell-wine-run");
    const std::string path = output.file("output.txt");
    const int status = waitFor(spawn(argv, environment(), path), limit);
    if (exitCode) *exitCode = status;
    // A status below 0 means a timeout or a failed fork. A program that ended with an error still
    // has its output returned.
    return status < 0 ? std::string() : readFile(path);
}

WinePrefix::Program::Program(const WinePrefix& prefix, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {kLoader};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = spawn(argv, prefix.environment(), dir_.file("output.txt"));
}

WinePrefix::Program::~Program() {
    // Once status_ is set, the child has been reaped and its pid may belong to another process, so
    // it must not be signalled.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int WinePrefix::Program::wait(std::chrono::milliseconds limit) {
    // The status can be collected from the system just once, so it is kept for later calls. After
    // a timeout it stays -1 and wait() may be called again.
    if (status_ < 0) status_ = waitFor(pid_, limit, false);
    return status_;
}

std::string WinePrefix::Program::output() const {
    // The child creates this file itself, so it may not exist just after the start; while the
    // program runs, the text may be incomplete.
    return fileExists(dir_.file("output.txt")) ? readFile(dir_.file("output.txt")) : std::string();
}

}  // namespace testsupport
