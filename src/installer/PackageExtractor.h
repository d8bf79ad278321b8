#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/platform/FileHandle.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/NativeHandle.h"
#include "src/installer/StagedMember.h"
#include "src/installer/ZipMemberStream.h"

namespace engine::extension {

// Unpacks a zip archive (zip64 included), read through a handle that the
// caller opened, into a fresh, empty folder, recreating the archive's folders.
// Members are streamed through one transfer buffer; none is held in memory
// whole. The package installer runs it on its staging folder; what is written
// there is removed by the installer when run() fails.
//
// The whole central directory is read and checked before a byte is written:
// - member names must stay inside the folder (isSafeMemberName) and must not
//   take the launcher's own names in the install folder (isLauncherOwnedName);
// - every member must be stored or deflated and not encrypted;
// - the uncompressed sizes of all members, added up as they will be written
//   (members sharing their data count once each), must fit in the free space
//   of the folder's file system, and their files and folders in its free
//   inodes.
// Then every member is written, and its size and CRC-32 checked as it
// streams; data going past the recorded size fails at once.
//
// Modes: recorded Unix permission bits (read, write, execute only) go through
// the umask given; files without them get 0666 & ~umask. Folders get their
// recorded bits (0777 when none) & ~umask, plus the owner's read, write and
// execute bits, so that a later update can always replace what is in them.
// Links and other special entries are written as plain files.
//
// Paths are created relative to the folder's handle, as new folders and as
// new files that must not exist yet: nothing in the folder is ever followed
// or overwritten. A name the archive holds twice is an error.
class PackageExtractor {
public:
    // What kind of failure stopped run(): the archive itself (the same bytes
    // fail the same way every time), the disk being too small for it, or the
    // system refusing an operation for another reason.
    enum class Failure { None, Damaged, NoRoom, System };

    // Both handles stay the caller's, open until run() returns.
    PackageExtractor(engine::NativeHandle archive, engine::NativeHandle folder, unsigned umask);
    ~PackageExtractor();
    PackageExtractor(const PackageExtractor&) = delete;
    PackageExtractor& operator=(const PackageExtractor&) = delete;

    bool run();
    // For a folder that the extraction during the download filled
    // (StreamingExtractor): reads and checks the central directory as run()
    // does, then takes the staged members in place of extracting them, but
    // only when they are exactly the directory's members (count, names,
    // methods, flags, CRCs, sizes, offsets); the files and folders then get
    // the modes run() would give them. False, with error(), on any
    // difference: the folder must then be emptied and run() used.
    bool adoptStaged(const std::vector<StagedMember>& staged);
    // Why run() failed, naming the member and the cause.
    const std::string& error() const { return error_; }
    Failure failure() const { return failure_; }

private:
    struct Member {
        std::string name;  // as recorded, for messages
        std::string path;  // on disk: '.' and empty components dropped
        bool folder = false;
        unsigned mode = 0;
        ZipMemberRecord record;
    };

    // Opens the archive through the unzip library and reads its directory
    // into members_; false, with the failure set, when it cannot.
    bool readArchiveDirectory();
    bool isEmptyArchive() const;
    bool readDirectory(void* archive);
    bool addMember(const std::string& name, unsigned long versionMadeBy, unsigned long externalAttributes,
                   uint64_t centralOffset);
    bool checkSpace();
    bool ensureFolders(const std::string& path, const Member& member);
    bool writeMember(const Member& member);
    bool applyFolderModes();
    bool fail(Failure kind, std::string message);
    // A failed system call on the disk: NoRoom for a full disk or quota.
    bool failSystem(const engine::FileError& error, std::string message);
    bool failStream(const std::string& member);

    engine::FileHandle archive_;
    engine::FolderHandle folder_;
    unsigned umask_;
    std::string error_;
    Failure failure_ = Failure::None;
    std::vector<char> buffer_;
    std::unique_ptr<ZipMemberStream> stream_;
    std::vector<Member> members_;
    // Every folder the extraction makes, with its final mode.
    std::map<std::string, unsigned> folders_;
    // Every file written, to tell a name held twice.
    std::unordered_set<std::string> files_;
};

// True for member names that stay inside the folder: not empty, not absolute
// ('/' or '\' first, or a drive letter's ':' second), no ".." component (either
// separator), no NUL byte.
bool isSafeMemberName(const std::string& name);

// True when a member's path (as written to disk: '/'-separated, no empty or
// "." components) would land on one of the launcher's own entries in the
// install folder: its executable, "Resources", the lock, the installer's
// ".lornfell-" names, "lorn.zip" and "lorn.zip.tmp". Compared without regard
// to ASCII case, since some file systems ignore it.
bool isLauncherOwnedName(const std::string& path);

// A member name as a path below the folder: '/'-separated, without empty or
// "." components.
std::string memberDiskPath(const std::string& name);

}  // namespace engine::extension
