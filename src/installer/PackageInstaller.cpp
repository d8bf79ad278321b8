#include "src/installer/PackageInstaller.h"

#include <utility>

#include "engine/platform/FileCreationMask.h"
#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FolderHandle.h"
#include "src/installer/FileDigest.h"
#include "src/installer/PackageExtractor.h"
#include "src/installer/ReasonText.h"
#include "src/installer/StagedTree.h"

namespace engine::extension {

namespace {

using engine::FileError;
using engine::FileHandle;
using engine::FileStatus;
using engine::FolderHandle;

constexpr const char kArchive[] = "lorn.zip";
constexpr const char kStaging[] = ".lornfell-staging";
constexpr const char kMarker[] = ".lornfell-moving";
constexpr const char kMarkerTemporary[] = ".lornfell-moving.new";
constexpr const char kRollbackRecord[] = ".lornfell-rolled-back";
constexpr const char kGame[] = "lorn/lorn.exe";
constexpr const char kMarkerText[] = "the staged package is being moved into place\n";

// What tells one archive file from another without reading it: a download or
// a copy makes a new inode, an edit changes the size or the time.
std::string archiveIdentity(const FolderHandle& folder) {
    FileStatus info;
    if (!folder.statusOf(kArchive, &info) || !info.isFile()) return {};
    return std::to_string(info.device) + " " + std::to_string(info.inode) + " " + std::to_string(info.size) +
           " " + std::to_string(info.modifiedSeconds) + "." + std::to_string(info.modifiedNanoseconds) + "\n";
}

bool writeMarker(const FolderHandle& folder, std::string* error) {
    FileHandle marker = folder.openFile(kMarkerTemporary, FileHandle::Mode::Replace);
    if (!marker.valid()) {
        *error = "cannot create the move marker: " + systemText();
        return false;
    }
    bool ok = marker.write(kMarkerText, sizeof kMarkerText - 1);
    if (!ok) *error = "cannot write the move marker: " + systemText();
    if (!marker.close() && ok) {
        *error = "cannot write the move marker: " + systemText();
        ok = false;
    }
    if (ok && !folder.rename(kMarkerTemporary, folder, kMarker)) {
        *error = "cannot put the move marker in place: " + systemText();
        ok = false;
    }
    if (!ok) folder.removeFile(kMarkerTemporary);
    return ok;
}

}  // namespace

PackageInstaller::PackageInstaller(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

PackageInstaller::Outcome PackageInstaller::failed(Outcome outcome, std::string reason) {
    reason_ = std::move(reason);
    return outcome;
}

bool PackageInstaller::isFinal(Outcome outcome) {
    switch (outcome) {
        case Outcome::Damaged:
        case Outcome::NoRoom:
        case Outcome::Refused:
        case Outcome::LacksGame:
        case Outcome::RolledBack:
            return true;
        default:
            return false;
    }
}

bool PackageInstaller::recoverInterruptedInstall() {
    reason_.clear();
    const FolderHandle folder = FolderHandle::open(folder_);
    if (!folder.valid()) {
        reason_ = "cannot open the install folder " + folder_ + ": " + systemText();
        return false;
    }
    return recover(folder);
}

bool PackageInstaller::recover(const FolderHandle& folder) {
    const NativeHandle folderHandle = folder.native();
    std::string error;
    std::vector<std::string> notes;
    FileStatus marker;
    bool moving = folder.statusOf(kMarker, &marker);
    if (moving && !marker.isFile()) {
        // Only a regular file is ever written there: anything else is not a
        // move phase of ours and must not stop the game.
        moving = false;
        if (!StagedTree::remove(folderHandle, kMarker, &error))
            notes.push_back("the move marker " + folder_ + kMarker + " is not a file and " + error);
        else
            notes.push_back("removed " + folder_ + kMarker + ", which was not a file");
        error.clear();
    }
    if (moving) {
        const FolderHandle staging = folder.openFolder(kStaging);
        const FileError::Kind failure = FileError::last().kind();
        if (!staging.valid() && failure != FileError::Kind::NotFound &&
            failure != FileError::Kind::NotFolder && failure != FileError::Kind::Link) {
            reason_ =
                std::string("cannot open the staging folder ") + folder_ + kStaging + ": " + systemText();
            return false;
        }
        std::vector<StagedTree::Step> steps;
        if (staging.valid() && !StagedTree::moveInto(staging.native(), folderHandle, &steps, &error)) {
            // Finishing is impossible: bring back what the moves replaced,
            // so the folder holds the old version's files again.
            std::string restoreError;
            if (!StagedTree::restoreSetAside(staging.native(), folderHandle, &restoreError)) {
                reason_ = "cannot finish moving the interrupted update into " + folder_ + ": " + error +
                          "; nor put the old files back: " + restoreError;
                return false;
            }
            notes.push_back("the interrupted update could not be finished (" + error +
                            "); the files it replaced were put back");
            recordRollback(folder);
        }
        error.clear();
    }
    // Staging without a marker is an extraction that failed or was cut short:
    // it never touched the installed game.
    if (!StagedTree::remove(folderHandle, kStaging, &error)) {
        notes.push_back("cannot remove the staging folder in " + folder_ + ": " + error + "; left as it is");
        error.clear();
    }
    if (!StagedTree::remove(folderHandle, kMarkerTemporary, &error)) {
        notes.push_back("cannot remove " + folder_ + kMarkerTemporary + ": " + error);
        error.clear();
    }
    if (moving && !folder.removeFile(kMarker) && FileError::last().kind() != FileError::Kind::NotFound) {
        // The moves are settled; a marker left behind only makes the next
        // start look at an empty staging again.
        notes.push_back(std::string("cannot remove the move marker ") + folder_ + kMarker + ": " +
                        systemText());
    }
    for (const std::string& note : notes) reason_ += (reason_.empty() ? "" : "; ") + note;
    return true;
}

PackageInstaller::Outcome PackageInstaller::install(const Sha256Digest& expected) {
    return run(&expected, nullptr);
}

PackageInstaller::Outcome PackageInstaller::install(const Sha256Digest& expected,
                                                    const StreamedPackage* streamed) {
    return run(&expected, streamed);
}

PackageInstaller::Outcome PackageInstaller::installUnverified() {
    return run(nullptr, nullptr);
}

FolderHandle PackageInstaller::freshStaging(std::string* why) const {
    const FolderHandle folder = FolderHandle::open(folder_);
    if (!folder.valid()) {
        *why = "cannot open the install folder " + folder_ + ": " + systemText();
        return FolderHandle();
    }
    FileStatus marker;
    if (folder.statusOf(kMarker, &marker)) {
        *why = "a move phase is still unsettled in " + folder_;
        return FolderHandle();
    }
    if (!StagedTree::remove(folder.native(), kStaging, why)) return FolderHandle();
    if (!folder.makeFolder(kStaging, 0700)) {
        *why = std::string("cannot create the staging folder ") + folder_ + kStaging + ": " + systemText();
        return FolderHandle();
    }
    FolderHandle staging = folder.openFolder(kStaging);
    if (!staging.valid())
        *why = std::string("cannot open the staging folder ") + folder_ + kStaging + ": " + systemText();
    return staging;
}

bool PackageInstaller::clearStaging(std::string* why) const {
    const FolderHandle folder = FolderHandle::open(folder_);
    if (!folder.valid()) {
        *why = "cannot open the install folder " + folder_ + ": " + systemText();
        return false;
    }
    return StagedTree::remove(folder.native(), kStaging, why);
}

PackageInstaller::Outcome PackageInstaller::run(const Sha256Digest* expected,
                                                const StreamedPackage* streamed) {
    reason_.clear();
    note_.clear();
    std::string archivePath = folder_ + kArchive;
    const FolderHandle folder = FolderHandle::open(folder_);
    if (!folder.valid())
        return failed(Outcome::Failed, "cannot open the install folder " + folder_ + ": " + systemText());
    FileStatus marker;
    if (streamed && streamed->staged && !folder.statusOf(kMarker, &marker)) {
        // The staging holds the members extracted during the download; with
        // no move phase to settle, recovery would only remove them.
    } else {
        if (streamed && streamed->staged) note_ = "a move phase was unsettled";
        if (streamed && !streamed->staged) note_ = streamed->unstagedReason;
        if (!recover(folder)) return Outcome::Failed;
        if (streamed && streamed->staged) streamed = nullptr;
    }
    // What recovery could not clear was logged by the launcher's own call to
    // it at start; here it is no reason for this install to fail.
    reason_.clear();

    // Opening never waits for a FIFO's writer; a regular file is the only
    // kind accepted.
    const FileHandle archive = folder.openFile(kArchive, FileHandle::Mode::Read);
    if (!archive.valid()) {
        if (FileError::last().kind() == FileError::Kind::Link)
            return failed(Outcome::NoArchive, archivePath + " is a symbolic link, not a package");
        return failed(Outcome::NoArchive, "cannot open " + archivePath + ": " + systemText());
    }
    FileStatus info;
    if (!archive.status(&info))
        return failed(Outcome::NoArchive, "cannot inspect " + archivePath + ": " + systemText());
    if (!info.isFile()) return failed(Outcome::NoArchive, archivePath + " is not a regular file");

    // What was hashed and extracted during the download counts only for the
    // very file it was made from, whole.
    if (streamed && (streamed->device != info.device || streamed->inode != info.inode ||
                     streamed->size != info.size || !streamed->digest)) {
        if (note_.empty()) note_ = archivePath + " is not the file the download wrote";
        std::string error;
        if (streamed->staged && !StagedTree::remove(folder.native(), kStaging, &error))
            return failed(Outcome::Failed, "cannot clear the staging folder: " + error);
        streamed = nullptr;
    }
    if (expected) {
        std::string error;
        std::optional<Sha256Digest> actual = streamed ? streamed->digest : sha256OfFile(archive, &error);
        // A read error says nothing about the bytes: the archive stays.
        if (!actual) return failed(Outcome::Failed, "cannot read " + archivePath + ": " + error);
        if (*actual != *expected) {
            std::string reason = archivePath + " has SHA-256 " + hexDigest(*actual) + ", expected " +
                                 hexDigest(*expected) + "; not installed";
            std::string error;
            if (streamed && streamed->staged && !StagedTree::remove(folder.native(), kStaging, &error))
                reason += "; " + error;
            return failed(Outcome::NotVerified, std::move(reason));
        }
    }
    return stageAndMove(folder, archive, streamed && streamed->staged ? streamed : nullptr);
}

PackageInstaller::Outcome PackageInstaller::stageAndMove(const FolderHandle& folder,
                                                         const FileHandle& archive,
                                                         const StreamedPackage* streamed) {
    std::string archivePath = folder_ + kArchive;
    if (streamed) {
        // The digest matched: the staged members count once the directory,
        // read from the verified file, lists exactly them.
        FolderHandle staging = folder.openFolder(kStaging);
        if (staging.valid()) {
            PackageExtractor extractor(archive.native(), staging.native(), engine::fileCreationMask());
            if (extractor.adoptStaged(streamed->members)) return placeStaged(folder, std::move(staging));
            note_ = extractor.error();
        } else {
            note_ = "cannot open the staging folder: " + systemText();
        }
        std::string error;
        if (!StagedTree::remove(folder.native(), kStaging, &error))
            return failed(Outcome::Failed, "cannot clear the staging folder: " + error);
    }
    if (!folder.makeFolder(kStaging, 0700)) {
        // Recovery removes any staging it can; one that is still there could
        // not be removed and is reported, not followed.
        return failed(Outcome::Failed, std::string("cannot create the staging folder ") + folder_ + kStaging +
                                           ": " + systemText());
    }
    FolderHandle staging = folder.openFolder(kStaging);
    if (!staging.valid())
        return abandon(folder, Outcome::Failed, "cannot open the staging folder: " + systemText());
    PackageExtractor extractor(archive.native(), staging.native(), engine::fileCreationMask(),
                               extractionWorkers_);
    if (!extractor.run()) {
        Outcome outcome = extractor.failure() == PackageExtractor::Failure::Damaged  ? Outcome::Damaged
                          : extractor.failure() == PackageExtractor::Failure::NoRoom ? Outcome::NoRoom
                                                                                     : Outcome::Failed;
        return abandon(folder, outcome, "cannot install " + archivePath + ": " + extractor.error());
    }
    return placeStaged(folder, std::move(staging));
}

PackageInstaller::Outcome PackageInstaller::abandon(const FolderHandle& folder, Outcome outcome,
                                                    std::string reason) {
    // Everything until the marker is written leaves the installed game alone;
    // a failure there only removes the staging.
    std::string removeError;
    if (!StagedTree::remove(folder.native(), kStaging, &removeError)) reason += "; " + removeError;
    return failed(outcome, std::move(reason));
}

PackageInstaller::Outcome PackageInstaller::placeStaged(const FolderHandle& folder, FolderHandle staging) {
    const std::string archivePath = folder_ + kArchive;
    std::string error;
    FileStatus game;
    bool found = staging.statusOf(kGame, &game);
    if (!found || !game.isFile()) {
        const char* what = !found ? "missing" : game.isFolder() ? "a folder" : "not a regular file";
        return abandon(folder, Outcome::LacksGame,
                       archivePath + " does not hold the game: " + quoted(kGame) + " is " + what +
                           "; nothing installed");
    }
    if (!StagedTree::check(staging.native(), folder.native(), &error)) {
        return abandon(folder, Outcome::Refused,
                       "cannot install " + archivePath + ": " + error + "; nothing installed");
    }
    // No syncfs or fsync here: the marker protects against a launcher that
    // is killed (the page cache survives it), not against a power cut.
    // Flushing the staged package first doubled the install time of a
    // 300 MB package (measured with bench/extract).
    if (!writeMarker(folder, &error)) return abandon(folder, Outcome::Failed, error);

    std::vector<StagedTree::Step> steps;
    if (!StagedTree::moveInto(staging.native(), folder.native(), &steps, &error))
        return rollBack(folder, staging, steps, error);
    staging = FolderHandle();
    folder.removeFile(kRollbackRecord);
    if (!StagedTree::remove(folder.native(), kStaging, &error) || !folder.removeFile(kMarker)) {
        // The game is in place; the next start clears what is left.
        reason_ = "the update is installed, but clearing up after it failed: " +
                  (error.empty() ? systemText() : error);
    }
    return Outcome::Installed;
}

PackageInstaller::Outcome PackageInstaller::rollBack(const FolderHandle& folder, const FolderHandle& staging,
                                                     const std::vector<StagedTree::Step>& steps,
                                                     const std::string& moveError) {
    std::string error;
    if (!StagedTree::rollBack(staging.native(), folder.native(), steps, &error)) {
        // The marker stays: the next start finishes the moves or puts the
        // set-aside files back.
        return failed(Outcome::Failed, "moving the update into " + folder_ + " stopped: " + moveError +
                                           "; undoing it failed too: " + error +
                                           "; the next start settles it");
    }
    recordRollback(folder);
    std::string reason =
        "moving the update into " + folder_ + " stopped: " + moveError + "; the old version was put back";
    if (!StagedTree::remove(folder.native(), kStaging, &error) || !folder.removeFile(kMarker))
        reason += "; clearing up after it failed: " + (error.empty() ? systemText() : error);
    return failed(Outcome::RolledBack, reason);
}

void PackageInstaller::recordRollback(const FolderHandle& folder) {
    const std::string identity = archiveIdentity(folder);
    if (identity.empty()) return;
    FileHandle record = folder.openFile(kRollbackRecord, FileHandle::Mode::Replace);
    if (!record.valid()) return;
    // Best effort: without the record the next start only tries once more.
    if (!record.write(identity.data(), identity.size())) folder.removeFile(kRollbackRecord);
}

bool PackageInstaller::moveUnsettled() const {
    FileStatus marker;
    return FileStatus::ofPath(folder_ + kMarker, &marker);
}

bool PackageInstaller::archiveRolledBackBefore() const {
    const FolderHandle folder = FolderHandle::open(folder_);
    if (!folder.valid()) return false;
    const std::string identity = archiveIdentity(folder);
    if (identity.empty()) return false;
    const FileHandle record = folder.openFile(kRollbackRecord, FileHandle::Mode::Read);
    if (!record.valid()) return false;
    char text[256];
    const std::int64_t n = record.readAt(text, sizeof text, 0);
    return n > 0 && std::string(text, static_cast<std::size_t>(n)) == identity;
}

bool packageArchivePresent(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    FileStatus info;
    return FileStatus::ofPath(path + kArchive, &info) && info.isFile();
}

bool extractPackage(const std::string& storagePath) {
    return PackageInstaller(storagePath).installUnverified() == PackageInstaller::Outcome::Installed;
}

}  // namespace engine::extension
