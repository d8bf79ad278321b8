/*
 * Reads, replaces and removes small files by name relative to an opened folder handle. Reading
 * checks the opened file's type and size before any text is handed out. Writing prepares a
 * temporary file completely and renames it over the record as the last step. Failures are turned
 * into text at once, because the system's last error is shared state that a later call may
 * overwrite.
 */
#include "src/installer/LauncherRecord.h"

#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FolderHandle.h"
#include "src/installer/ReasonText.h"

namespace engine::extension {

namespace {

using engine::FileError;
using engine::FileHandle;
using engine::FileStatus;
using engine::FolderHandle;

// Far above any record the launcher writes (a manifest is under 1 KiB); a
// larger file is not one of ours and is not read into memory.
constexpr std::size_t kMaxRecordSize = 16 * 1024;

// Returns false so that callers can report and leave in one statement; a null why drops the
// reason.
bool fail(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

}  // namespace

RecordRead readLauncherRecord(const std::string& folder, const std::string& name, std::string* text,
                              std::string* why) {
    const std::string path = quoted(folder + name);
    FolderHandle folderHandle = FolderHandle::open(folder);
    if (!folderHandle.valid()) {
        fail(why, "cannot open the folder " + quoted(folder) + " to read " + path + ": " + systemText());
        return RecordRead::Failed;
    }
    FileHandle file = folderHandle.openFile(name, FileHandle::Mode::Read);
    if (!file.valid()) {
        // Absence is told apart from other failures so that callers can treat a missing record as
        // normal.
        if (FileError::last().kind() == FileError::Kind::NotFound) {
            fail(why, path + " is absent");
            return RecordRead::Absent;
        }
        fail(why, "cannot open " + path + ": " + systemText());
        return RecordRead::Failed;
    }
    FileStatus status;
    // The status is asked of the open handle, not of the name, so it describes the very file that
    // is read below even if the name is replaced meanwhile.
    if (!file.status(&status)) {
        fail(why, "cannot read what " + path + " is: " + systemText());
        return RecordRead::Failed;
    }
    if (!status.isFile()) {
        fail(why, path + " is not a regular file");
        return RecordRead::Failed;
    }
    // One byte more than allowed shows an oversized file without reading it all: 16384 bytes pass,
    // while a longer file fills all 16385 and is refused.
    std::string bytes(kMaxRecordSize + 1, '\0');
    std::size_t length = 0;
    // A read may return fewer bytes than asked for, so it is repeated from the length reached
    // until the end of the file or a full buffer.
    while (length < bytes.size()) {
        const std::int64_t count = file.readAt(&bytes[length], bytes.size() - length, length);
        if (count < 0) {
            fail(why, "cannot read " + path + ": " + systemText());
            return RecordRead::Failed;
        }
        if (count == 0) break;
        length += static_cast<std::size_t>(count);
    }
    if (length > kMaxRecordSize) {
        fail(why, path + " is larger than " + std::to_string(kMaxRecordSize) + " bytes");
        return RecordRead::Failed;
    }
    // Cuts off the unused zero bytes. The caller's text is assigned only after this, so a failed
    // read leaves it untouched.
    bytes.resize(length);
    *text = std::move(bytes);
    return RecordRead::Read;
}

bool writeLauncherRecord(const std::string& folder, const std::string& name, const std::string& text,
                         std::string* why) {
    const std::string temporary = name + ".new";
    const std::string path = quoted(folder + name);
    const std::string temporaryPath = quoted(folder + temporary);
    FolderHandle folderHandle = FolderHandle::open(folder);
    if (!folderHandle.valid())
        return fail(why,
                    "cannot open the folder " + quoted(folder) + " to write " + path + ": " + systemText());
    // A leftover of an interrupted write, or a link someone put there, goes
    // first: the new file is then made fresh, never opened through a link.
    if (!folderHandle.removeFile(temporary) && FileError::last().kind() != FileError::Kind::NotFound)
        return fail(why, "cannot remove the leftover " + temporaryPath + ": " + systemText());
    FileHandle file = folderHandle.openFile(temporary, FileHandle::Mode::CreateNew);
    if (!file.valid()) return fail(why, "cannot create " + temporaryPath + ": " + systemText());
    // Holds the first failure instead of returning, so that the file is closed and the temporary
    // removed on every path below.
    std::string reason;
    if (!file.write(text.data(), text.size()))
        reason = "cannot write " + temporaryPath + ": " + systemText();
    else if (!file.sync())
        reason = "cannot put " + temporaryPath + " on the disk: " + systemText();
    // Closing happens even after a failed write, and its own error counts too, since a system may
    // report a late write error only here. An earlier reason is kept.
    if (!file.close() && reason.empty()) reason = "cannot write " + temporaryPath + ": " + systemText();
    // The rename comes after sync and close: done sooner, a crash could leave the record's name on
    // a file whose contents never reached the disk.
    if (reason.empty() && !folderHandle.rename(temporary, folderHandle, name))
        reason = "cannot rename " + temporaryPath + " to " + path + ": " + systemText();
    if (reason.empty()) return true;
    // The result is ignored because the reason to report is already built; a leftover is removed
    // by the next write.
    folderHandle.removeFile(temporary);
    return fail(why, reason);
}

bool removeLauncherRecord(const std::string& folder, const std::string& name, std::string* why) {
    const std::string path = quoted(folder + name);
    FolderHandle folderHandle = FolderHandle::open(folder);
    if (!folderHandle.valid())
        return fail(why,
                    "cannot open the folder " + quoted(folder) + " to remove " + path + ": " + systemText());
    // A missing file counts as removed, so calling this again succeeds.
    if (!folderHandle.removeFile(name) && FileError::last().kind() != FileError::Kind::NotFound)
        return fail(why, "cannot remove " + path + ": " + systemText());
    return true;
}

}  // namespace engine::extension
