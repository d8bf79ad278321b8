// A stand-in program for process tests: writes what it was started with
// (arguments, session, open descriptors) to the file named by the
// environment variable RECORD_ARGS_OUT, one item per line, then exits.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* out = std::getenv("RECORD_ARGS_OUT");
    if (!out) return 2;
    std::string text;
    for (int i = 0; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
    text += "sid_is_pid=" + std::to_string(getsid(0) == getpid()) + "\n";
    if (DIR* fds = opendir("/proc/self/fd")) {
        int listing = dirfd(fds);
        while (dirent* entry = readdir(fds)) {
            if (entry->d_name[0] == '.') continue;
            if (std::atoi(entry->d_name) == listing) continue;
            text += std::string("fd=") + entry->d_name + "\n";
        }
        closedir(fds);
    }
    // Written under a temporary name and renamed, so a reader never sees half.
    std::string temporary = std::string(out) + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return 3;
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return std::rename(temporary.c_str(), out) == 0 ? 0 : 4;
}
