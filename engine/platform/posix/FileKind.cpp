/*
 * Maps the type bits from lstat to a phrase by testing one type after another; what passes no
 * test, a block or character device, ends as "a device".
 */
#include "engine/platform/posix/FileKind.h"

#include <sys/stat.h>

namespace engine {

std::string fileKindAt(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return std::string();
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISREG(info.st_mode)) return "a regular file";
    return "a device";
}

}  // namespace engine
