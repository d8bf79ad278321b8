#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/FileHandle.h"
#include "engine/platform/FolderHandle.h"
#include "engine/platform/NativeHandle.h"
#include "src/installer/StagedMember.h"
#include "src/installer/ZipMemberStream.h"

namespace engine::extension {

// Unpacks a zip archive while it is still being downloaded: member after
// member, from their local headers, as far as the bytes have come, into the
// staging folder. Nothing here decides an install. The local headers are the
// archive's own word only until its central directory arrives at the end;
// the installer then compares every staged member against it
// (PackageExtractor::adoptStaged) and, on any difference, extracts again from
// the finished file.
//
// So this extraction stops, with why() said, at the first thing it cannot
// take as it is, rather than judging the archive: a member whose sizes come
// after its data (a data descriptor), an encrypted member or an unknown
// method, a name that would land outside the folder or on the launcher's
// own, a name held twice, too little disk space for the next member, a read
// error, or the bytes never arriving. Each member's size and CRC-32 are
// checked as it streams, as in the full extraction.
//
// Headers are walked and folders and files created on the calling thread,
// in archive order; the members' data are inflated into those files on a
// few threads (MemberWriterPool: one per core, at most four), so that a fast
// download is not held up by one core's inflating. Files are created new
// (never following or replacing anything), readable and writable by the
// owner only until their recorded modes are known from the central
// directory. The availability function given may block any of these threads.
class StreamingExtractor {
public:
    // archive: the file being downloaded, opened for reading; staging: an
    // empty folder. Both stay the caller's, open until run() returns.
    // threads: how many inflate at once; 0: one per core, at most four.
    StreamingExtractor(const engine::FileHandle& archive, engine::NativeHandle staging,
                       ZipMemberStream::Availability availability, unsigned threads = 0);
    ~StreamingExtractor();
    StreamingExtractor(const StreamingExtractor&) = delete;
    StreamingExtractor& operator=(const StreamingExtractor&) = delete;

    // True when every member up to the central directory is staged.
    bool run();
    const std::vector<StagedMember>& staged() const { return staged_; }
    // Why run() stopped early.
    const std::string& why() const { return why_; }

private:
    bool stop(std::string why);
    // Reads the local header at offset_ into *member; false at the central
    // directory (with done_ set) or when the member cannot be streamed.
    bool readLocalHeader(StagedMember* member, uint64_t* dataEnd);
    bool makeFolders(const std::string& path);
    bool haveRoomFor(const StagedMember& member);

    const engine::FileHandle& archive_;
    engine::FolderHandle staging_;
    ZipMemberStream::Availability availability_;
    unsigned threads_;
    uint64_t offset_ = 0;
    bool done_ = false;
    // Free bytes the last look at the disk found, less what was written since.
    uint64_t roomLeft_ = 0;
    std::set<std::string> folders_;
    std::vector<StagedMember> staged_;
    std::string why_;
};

}  // namespace engine::extension
