#include "src/utils/QNFileUtilLinux.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "engine/platform/FileUtils.h"

namespace {

struct Entry {
    std::string name;
    bool realDirectory;
};

// Entries of a folder without "." and "..", sorted by name. A real folder is
// one that is not reached through a symbolic link, so walks stay inside the
// tree.
std::vector<Entry> entriesOf(const std::string& dir) {
    std::vector<Entry> entries;
    DIR* handle = opendir(dir.c_str());
    if (!handle) return entries;
    while (dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::move(name), false});
    }
    closedir(handle);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string join(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + '/' + name;
}

bool isRealDirectory(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string insideWritableFolder(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::instance();
    return files->isAbsolutePath(path) ? path : files->getWritablePath() + path;
}

void collectFilesLowered(const std::string& dir, const std::string& lowerSuffix,
                         std::vector<std::string>& list) {
    for (const Entry& entry : entriesOf(dir)) {
        std::string path = join(dir, entry.name);
        if (isRealDirectory(path)) {
            collectFilesLowered(path, lowerSuffix, list);
            continue;
        }
        if (lowerSuffix.size() >= entry.name.size()) continue;
        std::string lowerName = lowerCase(entry.name);
        if (lowerName.compare(lowerName.size() - lowerSuffix.size(), lowerSuffix.size(), lowerSuffix) == 0) {
            list.push_back(path);
        }
    }
}

}  // namespace

IQNFileUtil* IQNFileUtil::sharedFileUtil() {
    static QNFileUtilLinux shared;
    return &shared;
}

QNFileUtilLinux::~QNFileUtilLinux() = default;

void QNFileUtilLinux::collectFiles(const std::string& dir, const std::string& suffix,
                                   std::vector<std::string>& list) {
    collectFilesLowered(dir, lowerCase(suffix), list);
}

void QNFileUtilLinux::collectDirectories(const std::string& dir, std::vector<std::string>& list) {
    DIR* handle = opendir(dir.c_str());
    if (!handle) return;
    closedir(handle);
    list.push_back(dir);
    for (const Entry& entry : entriesOf(dir)) {
        std::string path = join(dir, entry.name);
        if (isRealDirectory(path)) collectDirectories(path, list);
    }
}

bool QNFileUtilLinux::isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool QNFileUtilLinux::makeDirectory(const std::string& path) {
    std::string full = insideWritableFolder(path);
    return mkdir(full.c_str(), 0755) == 0 || errno == EEXIST;
}

bool QNFileUtilLinux::makeDirectories(const std::string& path) {
    auto makeLevel = [this](const std::string& level) {
        if (level.empty() || isDirectory(level)) return true;
        if (mkdir(level.c_str(), 0755) == 0) return true;
        // Made meanwhile by someone else: fine, as long as it is a folder.
        return errno == EEXIST && isDirectory(level);
    };
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (!makeLevel(path.substr(0, slash))) return false;
    }
    return makeLevel(path);
}

bool QNFileUtilLinux::removeTree(const std::string& path) {
    std::string full = insideWritableFolder(path);
    std::vector<std::string> files;
    collectFiles(full, "", files);
    for (const std::string& file : files) deleteProgramFile(file);
    std::vector<std::string> directories;
    collectDirectories(full, directories);
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) rmdir(it->c_str());
    return true;
}

int64_t QNFileUtilLinux::padFile(const std::string& path, int64_t length) {
    if (length < 0) return -1;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return -1;
    std::string bytes;
    bool read = fseeko(in, 0, SEEK_END) == 0;
    off_t size = read ? ftello(in) : -1;
    if (size < 0 || fseeko(in, 0, SEEK_SET) != 0) read = false;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size));
        read = std::fread(&bytes[0], 1, bytes.size(), in) == bytes.size();
    }
    std::fclose(in);
    if (!read) return -1;

    bytes.resize(static_cast<std::size_t>(length), '\xFF');
    // Rewritten in place through the same path that was read: deleting first
    // through the program-folder rule could hit another file for a relative
    // path.
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return -1;
    std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), out);
    if (std::fclose(out) != 0) return -1;
    return static_cast<int64_t>(written);
}

int64_t QNFileUtilLinux::freeDiskSpace(const std::string& path) {
    struct statvfs info;
    if (statvfs(path.c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}
