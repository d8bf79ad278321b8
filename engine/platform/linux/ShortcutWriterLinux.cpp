// Linux: shortcuts are freedesktop desktop entries. Desktops only start an
// entry from the desktop folder when the file is executable, so it is
// written with mode 0755.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/platform/ShortcutWriter.h"
#include "engine/platform/linux/DesktopEntry.h"

namespace engine {

namespace {

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string shortcutFileName(const std::string& title) {
    return title + ".desktop";
}

bool createShortcut(const Shortcut& shortcut, const std::string& linkPath) {
    std::optional<std::string> text = desktopEntryText(shortcut);
    if (!text) {
        log("createShortcut: %s cannot be written as a desktop entry (not UTF-8, or a control character)",
            shortcut.target.c_str());
        return false;
    }
    // Written beside the final name and renamed over it, so an existing
    // shortcut is replaced whole or not at all.
    std::string temporary = linkPath + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        log("createShortcut: cannot write %s: %s", linkPath.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = fchmod(fd, 0755) == 0 && writeAll(fd, *text);
    ok = (::close(fd) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), linkPath.c_str()) == 0) return true;
    log("createShortcut: cannot write %s: %s", linkPath.c_str(), std::strerror(errno));
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace engine
