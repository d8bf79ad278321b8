#pragma once

#include <string>
#include <vector>

#include "engine/platform/FolderHandle.h"
#include "src/installer/Sha256Digest.h"
#include "src/installer/StagedTree.h"
#include "src/installer/StreamedPackage.h"

namespace engine {
class FileHandle;
}  // namespace engine

namespace engine::extension {

// Installs the game package folder + "lorn.zip" into folder, all or nothing.
//
// The archive is opened once, without following a link and without waiting
// on a FIFO, and must be a regular file. Its SHA-256 is computed from that
// handle, and the members are extracted through the same handle, so
// what was verified is what is installed even if the name is replaced
// meanwhile. Extraction goes into the staging folder ".lornfell-staging/"
// inside the install folder (same file system, so every move is one
// rename); PackageExtractor checks names, methods, free space, sizes and
// CRCs there. The staged package must hold the regular file "lorn/lorn.exe".
// The staged tree is then checked against the install folder for conflicts
// (StagedTree: conflicts, mounts, permissions, modes, files that cannot be
// replaced), and the marker ".lornfell-moving" is written (temporary file
// + rename) before the first move. Every staged file is closed with its
// errors checked; nothing is flushed to the disk (that doubled the
// install time), so the guarantee covers a killed launcher, not a power cut.
// Moves replace files one by one (the replaced ones set aside in the
// staging) and merge folders; files of the install folder that the package
// does not hold stay. Then staging and marker go.
//
// Any failure before the marker leaves the install folder as it was, byte
// for byte, with the staging removed. A move that fails after the marker is
// undone: the old version comes back whole, and the archive is recorded
// (".lornfell-rolled-back") so that it is not tried again until it changes.
// A launcher killed after the marker is written finishes the moves at its
// next start (recoverInterruptedInstall); if they cannot be finished there,
// the set-aside files come back instead.
// The archive itself is never deleted here.
//
// One instance serves one thread at a time; the launcher runs install() on
// its extraction thread.
class PackageInstaller {
public:
    enum class Outcome {
        Installed,
        NoArchive,    // no regular file "lorn.zip"
        NotVerified,  // its digest is not the expected one: the only outcome that condemns the archive
        Failed,       // the system refused something that may work next time (the archive is fine)
        Damaged,      // the archive's contents cannot be installed (same bytes, same failure)
        NoRoom,       // the whole package does not fit: disk space or inodes
        Refused,      // the install folder cannot take it (conflict, mount, permission, mode)
        LacksGame,    // the package holds no "lorn/lorn.exe"
        RolledBack,   // a move failed after the marker; the old version is back whole
    };
    // Whether trying the same archive again in this run cannot help.
    static bool isFinal(Outcome outcome);

    // folder ends with '/'. An install reads the process umask (without
    // changing it) for the modes of what it installs.
    explicit PackageInstaller(std::string folder);

    // To run at start, before anything else touches the folder: finishes a
    // move phase left by a killed launcher (marker present), or removes a
    // staging folder without a marker (a failed or killed extraction). False,
    // with reason(), when the moves cannot be finished. install() runs it
    // first too.
    // A staging folder or marker of an odd type (link, FIFO, folder where a
    // file belongs) is removed, never followed; one that cannot be removed is
    // left and reported in reason() while the result stays true: it never
    // keeps an installed game from starting.
    bool recoverInterruptedInstall();
    // True when "lorn.zip" is the very file (same inode, size and time) whose
    // install was rolled back: trying it again would fail the same way.
    bool archiveRolledBackBefore() const;
    // True while the move marker is there: a move phase the next recovery
    // has yet to settle, so the folder may hold a mix of two versions.
    bool moveUnsettled() const;
    Outcome install(const Sha256Digest& expected);
    // The same for an archive that was hashed and extracted while it
    // downloaded: streamed (when it describes this very file) stands for
    // the digest computation, and its staged members for the extraction
    // once PackageExtractor::adoptStaged accepts them. Anything else is done
    // as install() does it, with the reason in note().
    Outcome install(const Sha256Digest& expected, const StreamedPackage* streamed);

    // For the extraction during a download: a fresh, empty staging folder
    // (leftovers of an earlier attempt removed). Invalid, with *why said,
    // while a move phase is unsettled or the folder cannot be made; nothing
    // is then touched.
    engine::FolderHandle freshStaging(std::string* why) const;
    // Removes the staging folder, if any, without following links; false,
    // with *why, when it cannot.
    bool clearStaging(std::string* why) const;
    // The same without the digest comparison, for tools and tests that have
    // verified the package otherwise.
    Outcome installUnverified();
    // How many threads inflate the package at once (PackageExtractor's
    // workers; 0, the default, is one per core).
    void setExtractionWorkers(unsigned workers) { extractionWorkers_ = workers; }

    // Why the last call failed: what failed, on what, and why (the system's
    // text where a system call failed). Empty after a success.
    const std::string& reason() const { return reason_; }
    // What an install with a streamed package did not take from it, and why
    // (empty when it took everything, or when there was none).
    const std::string& note() const { return note_; }

private:
    Outcome run(const Sha256Digest* expected, const StreamedPackage* streamed);
    Outcome stageAndMove(const FolderHandle& folder, const FileHandle& archive,
                         const StreamedPackage* streamed);
    // Removes the staging; the installed game was not touched.
    Outcome abandon(const FolderHandle& folder, Outcome outcome, std::string reason);
    // Checks the staged package and moves it into place.
    Outcome placeStaged(const FolderHandle& folder, FolderHandle staging);
    Outcome rollBack(const FolderHandle& folder, const FolderHandle& staging,
                     const std::vector<StagedTree::Step>& steps, const std::string& moveError);
    bool recover(const FolderHandle& folder);
    // Notes the archive whose moves were undone (archiveRolledBackBefore).
    void recordRollback(const FolderHandle& folder);
    Outcome failed(Outcome outcome, std::string reason);

    std::string folder_;
    std::string reason_;
    std::string note_;
    unsigned extractionWorkers_ = 0;
};

// True when folder + "lorn.zip" exists as a regular file (links and FIFOs are
// not packages): the launcher's check for a package waiting to be installed.
bool packageArchivePresent(const std::string& folder);

// PackageInstaller(storagePath).installUnverified() == Installed.
bool extractPackage(const std::string& storagePath);

}  // namespace engine::extension
