/*
 * Lists, creates, removes and pads files and folders through the engine's file and folder handles.
 * The walks recurse into real subfolders and append to the caller's list, keeping what it already
 * holds. Creating or removing one folder splits the path and acts on the last component through a
 * handle on its parent. makeDirectory and removeTree place relative paths under the writable
 * folder; the other methods pass the path on as given.
 */
#include "src/utils/QNFileUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/FolderHandle.h"

namespace {

using engine::FileError;
using engine::FileHandle;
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
    // A folder that cannot be opened or listed looks the same to callers as an empty one.
    if (!folder.valid() || !folder.list(&names)) return entries;
    for (std::string& name : names) entries.push_back({std::move(name), false});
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
    // "a/b/" gives {"a", "b"} and "/a" gives {"/", "a"}; without the slash == 0 case the second
    // parent would be empty.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string lowerCase(std::string text) {
    // tolower is undefined for negative values, which bytes of UTF-8 names can be where char is
    // signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string insideWritableFolder(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::instance();
    // No separator is added, so the writable path has to end in one.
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
        // The name must be longer than the suffix: for ".png", "a.PNG" matches from position 1 but
        // a file called ".png" is skipped. This also keeps the subtraction below from wrapping.
        if (lowerSuffix.size() >= entry.name.size()) continue;
        std::string lowerName = lowerCase(entry.name);
        if (lowerName.compare(lowerName.size() - lowerSuffix.size(), lowerSuffix.size(), lowerSuffix) == 0) {
            list.push_back(path);
        }
    }
}

}  // namespace

// Built on the first call and kept until the program exits; callers must not delete it.
IQNFileUtil* IQNFileUtil::sharedFileUtil() {
    static QNFileUtil shared;
    return &shared;
}

QNFileUtil::~QNFileUtil() = default;

void QNFileUtil::collectFiles(const std::string& dir, const std::string& suffix,
                              std::vector<std::string>& list) {
    collectFilesLowered(dir, lowerCase(suffix), list);
}

// Lists dir before its subfolders, so a parent precedes its children. A folder that cannot be
// opened is left out together with its subtree.
void QNFileUtil::collectDirectories(const std::string& dir, std::vector<std::string>& list) {
    if (!FolderHandle::open(dir).valid()) return;
    list.push_back(dir);
    for (const Entry& entry : entriesOf(dir)) {
        std::string path = join(dir, entry.name);
        if (isRealDirectory(path)) collectDirectories(path, list);
    }
}

bool QNFileUtil::isDirectory(const std::string& path) {
    FileStatus info;
    return FileStatus::ofPath(path, &info, true) && info.isFolder();
}

bool QNFileUtil::makeDirectory(const std::string& path) {
    const auto [parent, name] = splitLast(insideWritableFolder(path));
    const FolderHandle folder = FolderHandle::open(parent);
    // FileError::last() is read straight after the failed makeFolder, before another call can
    // replace it. Exists counts as success, so repeating the call is harmless.
    return folder.valid() &&
           (folder.makeFolder(name, 0755) || FileError::last().kind() == FileError::Kind::Exists);
}

bool QNFileUtil::makeDirectories(const std::string& path) {
    // A level made meanwhile by someone else is fine, as long as it is a
    // folder.
    return FolderHandle::makeFolders(path, 0755) && isDirectory(path);
}

bool QNFileUtil::removeTree(const std::string& path) {
    const std::string full = insideWritableFolder(path);
    // Only a real folder is removed, never what a link named here points to.
    if (!isRealDirectory(full)) return true;
    const auto [parent, name] = splitLast(full);
    const FolderHandle folder = FolderHandle::open(parent);
    if (folder.valid()) folder.removeTree(name);
    return true;
}

// Makes the file exactly length bytes long. With length 5, a 3-byte file gains two 0xFF bytes; a
// 10-byte file keeps its first 5.
int64_t QNFileUtil::padFile(const std::string& path, int64_t length) {
    if (length < 0) return -1;
    std::string bytes;
    {
        const FileHandle in = FileHandle::open(path, FileHandle::Mode::Read);
        FileStatus info;
        if (!in.valid() || !in.status(&info) || !info.isFile()) return -1;
        bytes.resize(
            static_cast<std::size_t>(std::min<std::uint64_t>(info.size, static_cast<std::uint64_t>(length))));
        std::size_t done = 0;
        while (done < bytes.size()) {
            // One read may deliver less than asked, so the loop continues at offset done; a file
            // that ends early gives -1.
            const std::int64_t got = in.readAt(&bytes[done], bytes.size() - done, done);
            if (got <= 0) return -1;
            done += static_cast<std::size_t>(got);
        }
    }
    bytes.resize(static_cast<std::size_t>(length), '\xFF');
    // Rewritten in place through the same path that was read: deleting first
    // through the program-folder rule could hit another file for a relative
    // path.
    FileHandle out = FileHandle::open(path, FileHandle::Mode::Replace, 0644);
    if (!out.valid()) return -1;
    const bool written = bytes.empty() || out.write(bytes.data(), bytes.size());
    // close() stands first so that it runs even when the write failed.
    if (!out.close() || !written) return -1;
    return static_cast<int64_t>(bytes.size());
}

int64_t QNFileUtil::freeDiskSpace(const std::string& path) {
    // A file's file system is its folder's.
    FolderHandle folder = FolderHandle::open(path);
    // For a file such as "/data/a.bin" the query is repeated on "/data"; other open errors, such
    // as a missing path, give -1.
    if (!folder.valid() && FileError::last().kind() == FileError::Kind::NotFolder)
        folder = FolderHandle::open(splitLast(path).first);
    FolderHandle::Space space;
    if (!folder.valid() || !folder.freeSpace(&space)) return -1;
    return static_cast<int64_t>(space.bytes);
}
