#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testsupport {

// A Wine prefix of the test process's own, for running the Windows build:
// made in a temporary folder (its HOME inside it too, since Wine links the
// user's desktop and documents to HOME) on first use and kept for the rest
// of the run, with a wineserver that outlives single programs so each start
// is quick. Debian's 64-bit Wine only: these machines run no 32-bit code.
class WinePrefix {
public:
    // The process's prefix, booted on first call; check ready().
    static WinePrefix& shared();
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }

    // The program that runs a Windows executable: argv[0] for it.
    static std::string loader();
    // What a process started under this prefix needs in its environment.
    std::map<std::string, std::string> environment() const;
    // "Z:\..." for a path of this machine (Wine maps Z: to /).
    static std::string windowsPath(const std::string& path);

    // Runs a Windows console program to its end; its standard output, or
    // an empty string with *exitCode -1 when it did not end within limit.
    std::string run(const std::vector<std::string>& arguments, int* exitCode,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

    // A Windows program running in the prefix beside the test, killed when
    // the object goes unless it has ended.
    class Program {
    public:
        Program(const WinePrefix& prefix, const std::vector<std::string>& arguments);
        ~Program();
        Program(const Program&) = delete;
        Program& operator=(const Program&) = delete;
        // The exit status, or -1 when it is still running after limit.
        int wait(std::chrono::milliseconds limit);
        std::string output() const;

    private:
        TempDir dir_{"lornfell-wine-program"};
        int pid_ = -1;
        int status_ = -1;
    };

private:
    WinePrefix();
    bool boot();

    TempDir root_{"lornfell-wine"};
    bool ready_ = false;
    std::string error_;
};

}  // namespace testsupport
