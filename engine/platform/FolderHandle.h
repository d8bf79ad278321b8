#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/NativeHandle.h"

namespace engine {

// An open folder, and everything done relative to it: entries are named by
// their name in the folder (a '/'-separated path below it where said), and a
// symbolic link at that name is never followed, so work done through folder
// handles stays inside the folders they were opened on even while someone
// swaps entries for links.
//
// A handle either owns what it holds (open, openFolder, duplicate) and closes
// it, or borrows a handle its caller owns (borrow) and leaves it open.
// A call that fails returns false (or an invalid handle) and records
// FileError::last().
class FolderHandle {
public:
    // The free room of a folder's file system, for this user.
    struct Space {
        std::uint64_t bytes = 0;
        std::uint64_t inodes = 0;
        // False for file systems without a fixed number of inodes: then
        // inodes means nothing and never runs out.
        bool inodesLimited = false;
    };

    // Where removeTree stopped, and on what.
    struct RemovalFailure {
        enum class Step {
            Inspect,  // reading what the entry is
            Open,     // opening a folder
            OpenUp,   // giving its owner rwx so its entries can go
            Read,     // listing a folder
            Remove,   // removing the entry itself
        };
        Step step = Step::Remove;
        // From the entry removeTree was asked for down to the one that failed.
        std::vector<std::string> path;
        FileError error;
    };

    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // The folder at path; links on the way, its own name included, are
    // followed: the caller chose that folder.
    static FolderHandle open(const std::string& path);
    // A folder handle the caller keeps owning; it must outlive this one.
    static FolderHandle borrow(NativeHandle handle);
    // Makes every missing folder of path with mode (before the umask); those
    // that exist are kept as they are. On failure *failedAt (when given) is
    // the prefix of path that could not be made.
    static bool makeFolders(const std::string& path, unsigned mode, std::string* failedAt = nullptr);

    bool valid() const { return handle_.valid(); }
    NativeHandle native() const { return handle_; }
    // An owned second handle on the same folder.
    FolderHandle duplicate() const;

    // The child folder name. Never a link: one there fails with
    // FileError::Kind::Link or NotFolder (systems differ), as does any other
    // entry that is no folder.
    FolderHandle openFolder(const std::string& name) const;
    FileHandle openFile(const std::string& name, FileHandle::Mode mode,
                        unsigned createMode = FileHandle::kOwnerOnly) const;

    // The folder itself.
    bool status(FileStatus* status) const;
    // The entry at a path below the folder, never a final link's target.
    bool statusOf(const std::string& path, FileStatus* status) const;
    // Names of the entries, without "." and "..", in the system's order,
    // read whole before the caller changes anything.
    bool list(std::vector<std::string>* names) const;
    // A new folder at a path below this one (FileError::Kind::Exists when
    // the name is taken, by anything).
    bool makeFolder(const std::string& path, unsigned mode) const;
    // Renames the entry name (a link itself, never its target) to newName in
    // the folder to, replacing a file or link there. Both folders lie on one
    // mount; CrossDevice otherwise.
    bool rename(const std::string& name, const FolderHandle& to, const std::string& newName) const;
    // A file, link or other non-folder entry.
    bool removeFile(const std::string& name) const;
    // Removes the entry name and, for a folder, everything below it, never
    // following a link: a link goes, its target stays. Folders whose owner
    // lacks rwx are given it first. An absent name is fine. On failure
    // *failure (when given) says where and why.
    bool removeTree(const std::string& name, RemovalFailure* failure = nullptr) const;

    bool setMode(unsigned mode) const;
    // The mode of the entry at a path below the folder.
    bool setModeOf(const std::string& path, unsigned mode) const;
    // Whether this process, with its effective identity, may add and remove
    // entries here.
    bool writable() const;
    // Which mount the folder lies on: rename works only within one, so two
    // folders with different values cannot exchange entries; 0 when it
    // cannot be told.
    std::uint64_t mountIdentity() const;
    bool freeSpace(Space* space) const;

private:
    FolderHandle(NativeHandle handle, bool owned) : handle_(handle), owned_(owned) {}
    void release();

    NativeHandle handle_;
    bool owned_ = false;
};

}  // namespace engine
