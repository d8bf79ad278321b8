#pragma once

#include <string>

#include "src/installer/PackageSettings.h"

namespace engine::extension {

// Installs the game package folder + "lorn.zip" into folder, all or nothing.
//
// The archive is opened once, without following a link and without waiting
// on a FIFO, and must be a regular file. Its SHA-256 is computed from that
// descriptor, and the members are extracted from the same descriptor, so
// what was verified is what is installed even if the name is replaced
// meanwhile. Extraction goes into the staging folder ".lornfell-staging/"
// inside the install folder (same file system, so every move is one
// rename(2)); PackageExtractor checks names, methods, free space, sizes and
// CRCs there. The staged package must hold the regular file "lorn/lorn.exe".
// The staged tree is then checked against the install folder for conflicts
// (StagedTree), and the marker ".lornfell-moving" is written (temporary file
// + rename) before the first move. Every staged file is closed with its
// errors checked; nothing is flushed with fsync/syncfs (that doubled the
// install time), so the guarantee covers a killed launcher, not a power cut. Moves replace
// files one by one and merge folders; files of the install folder that the
// package does not hold stay. Then staging and marker go.
//
// Any failure before the marker leaves the install folder as it was, byte
// for byte, with the staging removed. A launcher killed after the marker is
// written finishes the moves at its next start (recoverInterruptedInstall).
// The archive itself is never deleted here.
//
// One instance serves one thread at a time; the launcher runs install() on
// its extraction thread.
class PackageInstaller {
public:
    enum class Outcome { Installed, NoArchive, NotVerified, Failed, LacksGame };

    // folder ends with '/'. An install reads the process umask (from
    // /proc/self/status, without changing it) for the modes of what it
    // installs.
    explicit PackageInstaller(std::string folder);

    // To run at start, before anything else touches the folder: finishes a
    // move phase left by a killed launcher (marker present), or removes a
    // staging folder without a marker (a failed or killed extraction). False,
    // with reason(), when the moves cannot be finished. install() runs it
    // first too.
    bool recoverInterruptedInstall();
    Outcome install(const Sha256Digest& expected);
    // The same without the digest comparison, for tools and tests that have
    // verified the package otherwise.
    Outcome installUnverified();

    // Why the last call failed: what failed, on what, and why (the system's
    // text where a system call failed). Empty after a success.
    const std::string& reason() const { return reason_; }

private:
    Outcome run(const Sha256Digest* expected);
    Outcome stageAndMove(int folderFd, int archiveFd);
    bool recover(int folderFd);
    Outcome failed(Outcome outcome, std::string reason);

    std::string folder_;
    std::string reason_;
};

// True when folder + "lorn.zip" exists as a regular file (links and FIFOs are
// not packages): the launcher's check for a package waiting to be installed.
bool packageArchivePresent(const std::string& folder);

// PackageInstaller(storagePath).installUnverified() == Installed.
bool extractPackage(const std::string& storagePath);

}  // namespace engine::extension
