/*
 * Implements the file utility with the engine's folder handles, and with C stdio for padding
 * files. Listings are depth-first, in name order within each folder, and are appended to the
 * caller's list. The path helpers have internal linkage, but sharedFileUtil is defined here for
 * the whole program, so only one implementation of it can be linked in. makeDirectory and
 * removeTree resolve relative paths against the writable folder, while the other methods use them
 * unchanged.
 */
#include "src/utils/QNFileUtilLinux.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "engine/platform/FileError.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/FolderHandle.h"

namespace {

using engine::FileError;
using engine::FileStatus;
using engine::FolderHandle;

struct Entry {
    std::string name;
    bool realDirectory;
};

// Entries of a folder without "." and "..", sorted by name. A real folder is
// one that is not reached through a symbolic link, so walks stay inside the
// tree.
std::vector<Entry> entriesOf(const std::string& dir) {
    std::vector<Entry> entries;
    std::vector<std::string> names;
    const FolderHandle folder = FolderHandle::open(dir);
    if (!folder.valid() || !folder.list(&names)) return entries;
    for (std::string& name : names) entries.push_back({std::move(name), false});
    // Sorting by byte value makes walks repeatable whatever order the system lists names in; "B"
    // comes before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

std::string join(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + '/' + name;
}

bool isRealDirectory(const std::string& path) {
    FileStatus info;
    return FileStatus::ofPath(path, &info) && info.isFolder();
}

// The folder holding path's last component, and that component.
std::pair<std::string, std::string> splitLast(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    // A path without a slash was given "." as parent above; here "/a" must keep "/" because
    // substr(0, 0) would be empty.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string insideWritableFolder(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::instance();
    // An absolute path is returned untouched; a relative one is appended directly, so the writable
    // path must supply the separator.
    return files->isAbsolutePath(path) ? path : files->getWritablePath() + path;
}

void collectFilesLowered(const std::string& dir, const std::string& lowerSuffix,
                         std::vector<std::string>& list) {
    for (const Entry& entry : entriesOf(dir)) {
        std::string path = join(dir, entry.name);
        // A link to a folder is not entered, which also keeps a link cycle from recursing forever;
        // it is then matched by name like a file.
        if (isRealDirectory(path)) {
            collectFilesLowered(path, lowerSuffix, list);
            continue;
        }
        // Guards the unsigned subtraction below and skips names equal to the suffix. An empty
        // suffix matches each name that is not a real folder.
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
    // The suffix is lowered once here, and the recursion passes it on unchanged.
    collectFilesLowered(dir, lowerCase(suffix), list);
}

void QNFileUtilLinux::collectDirectories(const std::string& dir, std::vector<std::string>& list) {
    if (!FolderHandle::open(dir).valid()) return;
    list.push_back(dir);
    for (const Entry& entry : entriesOf(dir)) {
        std::string path = join(dir, entry.name);
        if (isRealDirectory(path)) collectDirectories(path, list);
    }
}

bool QNFileUtilLinux::isDirectory(const std::string& path) {
    FileStatus info;
    // Passing true follows links, so a link to a folder counts as one here, unlike in
    // isRealDirectory.
    return FileStatus::ofPath(path, &info, true) && info.isFolder();
}

bool QNFileUtilLinux::makeDirectory(const std::string& path) {
    const auto [parent, name] = splitLast(insideWritableFolder(path));
    const FolderHandle folder = FolderHandle::open(parent);
    return folder.valid() &&
           (folder.makeFolder(name, 0755) || FileError::last().kind() == FileError::Kind::Exists);
}

bool QNFileUtilLinux::makeDirectories(const std::string& path) {
    // A level made meanwhile by someone else is fine, as long as it is a
    // folder.
    return FolderHandle::makeFolders(path, 0755) && isDirectory(path);
}

bool QNFileUtilLinux::removeTree(const std::string& path) {
    const std::string full = insideWritableFolder(path);
    // Only a real folder is removed, never what a link named here points to.
    if (!isRealDirectory(full)) return true;
    const auto [parent, name] = splitLast(full);
    const FolderHandle folder = FolderHandle::open(parent);
    if (folder.valid()) folder.removeTree(name);
    return true;
}

// Returns the number of bytes written, or -1 for a negative length or when opening, reading or
// closing fails.
int64_t QNFileUtilLinux::padFile(const std::string& path, int64_t length) {
    if (length < 0) return -1;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return -1;
    std::string bytes;
    bool read = fseeko(in, 0, SEEK_END) == 0;
    // Size stays -1 when the seek failed, so the next test covers both a failed seek and a failed
    // ftello.
    off_t size = read ? ftello(in) : -1;
    if (size < 0 || fseeko(in, 0, SEEK_SET) != 0) read = false;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size));
        // For an empty file this asks for 0 bytes and gets 0, so it still counts as read.
        read = std::fread(&bytes[0], 1, bytes.size(), in) == bytes.size();
    }
    std::fclose(in);
    if (!read) return -1;

    // Both cuts and extends: with length 4, "ab" becomes "ab" plus two 0xFF bytes, and "abcdef"
    // becomes "abcd".
    bytes.resize(static_cast<std::size_t>(length), '\xFF');
    // Rewritten in place through the same path that was read: deleting first
    // through the program-folder rule could hit another file for a relative
    // path.
    FILE* out = std::fopen(path.c_str(), "wb");
    // Opening with "wb" has already emptied the file, which is why the whole content had to be in
    // bytes first.
    if (!out) return -1;
    std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), out);
    // fclose flushes buffered data, so an error here means that not everything reached the file.
    if (std::fclose(out) != 0) return -1;
    return static_cast<int64_t>(written);
}

int64_t QNFileUtilLinux::freeDiskSpace(const std::string& path) {
    // A file's file system is its folder's.
    FolderHandle folder = FolderHandle::open(path);
    // Only a path that exists but is not a folder falls back to its parent; the error must be read
    // before another open.
    if (!folder.valid() && FileError::last().kind() == FileError::Kind::NotFolder)
        folder = FolderHandle::open(splitLast(path).first);
    FolderHandle::Space space;
    if (!folder.valid() || !folder.freeSpace(&space)) return -1;
    return static_cast<int64_t>(space.bytes);
}
