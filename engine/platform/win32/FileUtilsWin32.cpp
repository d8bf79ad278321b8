/*
 * Serves whole-file reads and writes, existence probes and folder changes on Windows through one
 * shared object made on demand. Probes, deletes, renames and size queries turn the UTF-8 path into
 * UTF-16 and call the system directly. File contents go through FileHandle, while making folders
 * and removing trees go through FolderHandle. The writable-path override and the resource root are
 * read under mutex_, and the shared pointer has a mutex of its own.
 */
#include "engine/platform/win32/FileUtilsWin32.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "engine/platform/Executable.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/SpecialFolders.h"
#include "engine/platform/win32/WindowsPath.h"

namespace engine {

namespace {

std::mutex instanceMutex;
FileUtils* sharedInstance = nullptr;

// A path that cannot be converted gives the same INVALID_FILE_ATTRIBUTES as a missing entry, so
// callers need one test. The attributes are those of the entry itself: a junction shows as a
// folder even when its target is gone.
DWORD attributesAt(const std::string& path) {
    bool ok = false;
    const std::wstring wide = windowsPath(path, &ok);
    return ok && !wide.empty() ? GetFileAttributesW(wide.c_str()) : INVALID_FILE_ATTRIBUTES;
}

// A real folder: a reparse point (a link, a junction) is never taken for
// the folder it points to, so tree walks stay inside the tree.
bool isRealDirectory(const std::string& path) {
    FileStatus info;
    return FileStatus::ofPath(path, &info) && info.isFolder();
}

bool writeWhole(const std::string& path, const void* bytes, std::size_t size) {
    FileHandle file = FileHandle::open(path, FileHandle::Mode::Replace, 0644);
    if (!file.valid()) return false;
    // An empty write skips the call, so a null pointer with size 0 is fine and the file is still
    // opened and closed.
    const bool written = size == 0 || file.write(bytes, size);
    // A full disk or a network share may only report at close.
    return file.close() && written;
}

}  // namespace

FileUtils* FileUtils::instance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    // A failed init leaves the pointer null: this call returns null and the next one tries again
    // from scratch. Callers must expect null.
    if (!sharedInstance) {
        auto* created = new FileUtilsWin32();
        if (created->init()) {
            sharedInstance = created;
        } else {
            delete created;
        }
    }
    return sharedInstance;
}

FileUtilsWin32::~FileUtilsWin32() = default;

std::string FileUtilsWin32::getWritablePath() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!writablePathOverride_.empty()) return writablePathOverride_;

    std::string executable = executablePath();
    std::size_t slash = executable.rfind('/');
    std::string baseName = slash == std::string::npos ? executable : executable.substr(slash + 1);
    std::size_t dot = baseName.rfind('.');
    // Only the last extension goes, and a leading dot is kept: "Foo.bar.exe" becomes "Foo.bar",
    // while ".tool" stays whole.
    if (dot != std::string::npos && dot > 0) baseName.resize(dot);

    const std::string localAppData = userStateFolder();
    if (!localAppData.empty() && !baseName.empty()) {
        // The name is appended without a separator, so userStateFolder has to end in one.
        const std::string candidate = localAppData + baseName + '/';
        if (FolderHandle::makeFolders(candidate, 0755) && directoryExistsAt(candidate)) return candidate;
    }
    return programDirectory();
}

FileUtils::Status FileUtilsWin32::readContents(const std::string& name, ResizableBuffer* buffer) {
    if (name.empty()) return Status::NoSuchFile;
    const std::string full = resolvePath(name);
    if (full.empty()) return Status::NoSuchFile;
    FileHandle file = FileHandle::open(full, FileHandle::Mode::Read);
    if (!file.valid()) return Status::OpenFailed;
    FileStatus info;
    if (!file.status(&info)) return Status::ReadFailed;
    if (!info.isFile()) return Status::NotAFile;
    if (info.size == 0) return Status::Ok;
    // Checked before the cast below, which would cut a size over 4 GiB short in a 32-bit build.
    if (info.size > static_cast<std::uint64_t>(SIZE_MAX / 2)) return Status::TooLarge;
    const std::size_t size = static_cast<std::size_t>(info.size);
    buffer->resize(size);
    if (buffer->buffer() == nullptr) return Status::ReadFailed;
    std::size_t done = 0;
    while (done < size) {
        // One read may return less than was asked for, so each pass continues at offset done. Zero
        // or less before size is reached, as when the file shrinks meanwhile, trims the buffer to
        // what arrived and reports ReadFailed.
        const std::int64_t got = file.readAt(static_cast<char*>(buffer->buffer()) + done, size - done, done);
        if (got <= 0) {
            buffer->resize(done);
            return Status::ReadFailed;
        }
        done += static_cast<std::size_t>(got);
    }
    return Status::Ok;
}

bool FileUtilsWin32::writeDataFile(const Data& data, const std::string& fullPath) {
    return writeWhole(fullPath, data.getBytes(), data.getSize());
}

bool FileUtilsWin32::writeTextFile(const std::string& text, const std::string& fullPath) {
    return writeWhole(fullPath, text.data(), text.size());
}

bool FileUtilsWin32::isAbsolutePath(const std::string& path) const {
    const bool drive = path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    return drive || path.compare(0, 2, "//") == 0 || path.compare(0, 2, "\\\\") == 0;
}

bool FileUtilsWin32::fileExistsAt(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (path.empty()) return false;
    // A relative name is joined to the root as plain text, so the root must bring its own trailing
    // separator.
    const DWORD attributes = attributesAt(isAbsolutePath(path) ? path : defaultResourceRoot_ + path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileUtilsWin32::directoryExistsAt(const std::string& path) const {
    const DWORD attributes = attributesAt(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileUtilsWin32::createDirectory(const std::string& path) {
    if (directoryExists(path)) return true;
    // Whatever exists at the path counts as made.
    if (attributesAt(path) != INVALID_FILE_ATTRIBUTES) return true;
    return FolderHandle::makeFolders(path, 0755);
}

bool FileUtilsWin32::removeDirectory(const std::string& path) {
    std::string folder = path;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Only a real folder: a link or junction named here goes unfollowed and
    // stays.
    if (!isRealDirectory(folder)) return false;
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return false;
    // The slash is kept for a drive root, since "C:" alone means the current folder of that drive:
    // "C:/old" gives parent "C:/", "C:/a/old" gives "C:/a". For "/old" the parent is empty and "/"
    // is opened instead.
    const std::string parent = folder.substr(0, slash + (slash == 2 && folder[1] == ':' ? 1 : 0));
    const FolderHandle handle = FolderHandle::open(parent.empty() ? "/" : parent);
    return handle.valid() && handle.removeTree(folder.substr(slash + 1));
}

bool FileUtilsWin32::removeFile(const std::string& path) {
    bool ok = false;
    const std::wstring wide = windowsPath(path, &ok);
    return ok && !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

bool FileUtilsWin32::renameFile(const std::string& oldPath, const std::string& newPath) {
    // The new name is replaced in one step, so it never goes missing in
    // between.
    bool ok = false;
    const std::wstring from = windowsPath(oldPath, &ok);
    // The second conversion runs only after the first succeeded, otherwise it would overwrite a
    // false ok.
    const std::wstring to = ok ? windowsPath(newPath, &ok) : std::wstring();
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    return ok && !from.empty() && !to.empty() &&
           MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool FileUtilsWin32::renameFileIn(const std::string& directory, const std::string& oldName,
                                  const std::string& newName) {
    // Both names are appended as they are, so directory must end in a separator.
    return renameFile(directory + oldName, directory + newName);
}

int64_t FileUtilsWin32::fileSize(const std::string& path) {
    bool ok = false;
    const std::wstring wide = windowsPath(path, &ok);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // 0 stands for failure as well as for an empty file, so callers cannot tell them apart here.
    if (!ok || wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened before the shift, which would otherwise overflow 32 bits: high 1
    // and low 5 give 4294967301.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace engine
