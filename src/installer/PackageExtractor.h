#pragma once

#include <atomic>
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
// Members are streamed through transfer buffers; none is held in memory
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
// Then the folders are made, in archive order, on the calling thread, and the
// names the files will take are checked against them and each other (a name
// held twice, a file where a folder goes). Then the files are inflated by a
// few workers at once (one per core, at most kMaxWorkers, unless the caller
// says; the calling thread is one of them), each with its own stream and
// buffers (256 KiB in, 256 KiB out and the inflate state: about 2.2 MiB for
// four workers), reading the one archive handle by offset and handed the
// members in archive order; each member's size and CRC-32 are checked as it
// streams, and data going past the recorded size fails at once. A failure
// stops the members after it in the archive, and those not started yet;
// members before it that are under way finish, so the failure reported is
// the one the earliest member in the archive meets, as if the members were
// written one after another. Every worker has stopped before run() returns.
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

    // Workers when none are chosen: one per core, at most this many.
    static constexpr unsigned kMaxWorkers = 4;

    // Both handles stay the caller's, open until run() returns. workers is
    // how many threads inflate at once, the calling thread included (0: one
    // per core, up to kMaxWorkers; 1: all on the calling thread).
    PackageExtractor(engine::NativeHandle archive, engine::NativeHandle folder, unsigned umask,
                     unsigned workers = 0);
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
    // What stopped the writing of one member, and that member's place in
    // the archive: of several, the earliest place is reported.
    struct Fault {
        std::size_t index = 0;
        Failure kind = Failure::None;
        std::string message;
    };
    // What one inflating thread owns.
    struct Worker {
        std::unique_ptr<ZipMemberStream> stream;
        std::vector<char> buffer;
        Fault fault;
    };
    enum class Written { Done, Failed, Stopped };

    bool isEmptyArchive() const;
    bool readDirectory(void* archive);
    bool addMember(const std::string& name, unsigned long versionMadeBy, unsigned long externalAttributes,
                   uint64_t centralOffset);
    bool checkSpace();
    // Makes the folders and claims the file names, in archive order, up to
    // the first member that fails; that member's index, or members_.size().
    std::size_t layOut();
    bool ensureFolders(const std::string& path, const Member& member);
    bool claimFile(const Member& member);
    bool writeFiles(std::size_t end);
    void work(Worker& worker, std::size_t end);
    Written writeMember(std::size_t index, Worker& worker);
    // Records that the member at index failed: the members after it stop.
    void stopAfter(std::size_t index);
    bool applyFolderModes();
    bool fail(Failure kind, std::string message);
    // A failed system call on the disk: NoRoom for a full disk or quota.
    bool failSystem(const engine::FileError& error, std::string message);
    bool failStream(const std::string& member);

    engine::FileHandle archive_;
    engine::FolderHandle folder_;
    unsigned umask_;
    unsigned workers_;
    std::string error_;
    Failure failure_ = Failure::None;
    // Reads the directory, then serves as the calling thread's worker stream.
    std::unique_ptr<ZipMemberStream> stream_;
    std::vector<Member> members_;
    // Every folder the extraction makes, with its final mode.
    std::map<std::string, unsigned> folders_;
    // Every file name claimed, to tell a name held twice.
    std::unordered_set<std::string> files_;
    // The next member to hand to a worker, and the earliest member that
    // failed (members_.size() while none has).
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> failedAt_{0};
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
