#include "src/installer/PackageInstaller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "src/installer/Descriptor.h"
#include "src/installer/FileDigest.h"
#include "src/installer/PackageExtractor.h"
#include "src/installer/ReasonText.h"
#include "src/installer/StagedTree.h"

namespace engine::extension {

namespace {

constexpr const char kArchive[] = "lorn.zip";
constexpr const char kStaging[] = ".lornfell-staging";
constexpr const char kMarker[] = ".lornfell-moving";
constexpr const char kMarkerTemporary[] = ".lornfell-moving.new";
constexpr const char kRollbackRecord[] = ".lornfell-rolled-back";
constexpr const char kGame[] = "lorn/lorn.exe";
constexpr const char kMarkerText[] = "the staged package is being moved into place\n";

// The umask as /proc/self/status reports it: reading it that way changes
// nothing, so other threads never see a umask of 0.
unsigned currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// What tells one archive file from another without reading it: a download or
// a copy makes a new inode, an edit changes the size or the time.
std::string archiveIdentity(int folderFd) {
    struct stat info;
    if (fstatat(folderFd, kArchive, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return {};
    return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + "\n";
}

bool writeMarker(int folderFd, std::string* error) {
    int fd = openat(folderFd, kMarkerTemporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create the move marker: " + systemText();
        return false;
    }
    bool ok =
        ::write(fd, kMarkerText, sizeof kMarkerText - 1) == static_cast<ssize_t>(sizeof kMarkerText - 1);
    if (!ok) *error = "cannot write the move marker: " + systemText();
    if (::close(fd) != 0 && ok) {
        *error = "cannot write the move marker: " + systemText();
        ok = false;
    }
    if (ok && renameat(folderFd, kMarkerTemporary, folderFd, kMarker) != 0) {
        *error = "cannot put the move marker in place: " + systemText();
        ok = false;
    }
    if (!ok) unlinkat(folderFd, kMarkerTemporary, 0);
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
    Descriptor folder(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        reason_ = "cannot open the install folder " + folder_ + ": " + systemText();
        return false;
    }
    return recover(folder.get());
}

bool PackageInstaller::recover(int folderFd) {
    std::string error;
    std::vector<std::string> notes;
    struct stat marker;
    bool moving = fstatat(folderFd, kMarker, &marker, AT_SYMLINK_NOFOLLOW) == 0;
    if (moving && !S_ISREG(marker.st_mode)) {
        // Only a regular file is ever written there: anything else is not a
        // move phase of ours and must not stop the game.
        moving = false;
        if (!StagedTree::remove(folderFd, kMarker, &error))
            notes.push_back("the move marker " + folder_ + kMarker + " is not a file and " + error);
        else
            notes.push_back("removed " + folder_ + kMarker + ", which was not a file");
        error.clear();
    }
    if (moving) {
        Descriptor staging(openat(folderFd, kStaging, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (staging.get() < 0 && errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
            reason_ =
                std::string("cannot open the staging folder ") + folder_ + kStaging + ": " + systemText();
            return false;
        }
        std::vector<StagedTree::Step> steps;
        if (staging.get() >= 0 && !StagedTree::moveInto(staging.get(), folderFd, &steps, &error)) {
            // Finishing is impossible: bring back what the moves replaced,
            // so the folder holds the old version's files again.
            std::string restoreError;
            if (!StagedTree::restoreSetAside(staging.get(), folderFd, &restoreError)) {
                reason_ = "cannot finish moving the interrupted update into " + folder_ + ": " + error +
                          "; nor put the old files back: " + restoreError;
                return false;
            }
            notes.push_back("the interrupted update could not be finished (" + error +
                            "); the files it replaced were put back");
            recordRollback(folderFd);
        }
        error.clear();
    }
    // Staging without a marker is an extraction that failed or was cut short:
    // it never touched the installed game.
    if (!StagedTree::remove(folderFd, kStaging, &error)) {
        notes.push_back("cannot remove the staging folder in " + folder_ + ": " + error + "; left as it is");
        error.clear();
    }
    if (!StagedTree::remove(folderFd, kMarkerTemporary, &error)) {
        notes.push_back("cannot remove " + folder_ + kMarkerTemporary + ": " + error);
        error.clear();
    }
    if (moving && unlinkat(folderFd, kMarker, 0) != 0 && errno != ENOENT) {
        // The moves are settled; a marker left behind only makes the next
        // start look at an empty staging again.
        notes.push_back(std::string("cannot remove the move marker ") + folder_ + kMarker + ": " +
                        systemText());
    }
    for (const std::string& note : notes) reason_ += (reason_.empty() ? "" : "; ") + note;
    return true;
}

PackageInstaller::Outcome PackageInstaller::install(const Sha256Digest& expected) {
    return run(&expected);
}

PackageInstaller::Outcome PackageInstaller::installUnverified() {
    return run(nullptr);
}

PackageInstaller::Outcome PackageInstaller::run(const Sha256Digest* expected) {
    reason_.clear();
    std::string archivePath = folder_ + kArchive;
    Descriptor folder(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return failed(Outcome::Failed, "cannot open the install folder " + folder_ + ": " + systemText());
    if (!recover(folder.get())) return Outcome::Failed;
    // What recovery could not clear was logged by the launcher's own call to
    // it at start; here it is no reason for this install to fail.
    reason_.clear();

    // O_NONBLOCK: opening a FIFO must not wait for a writer. It makes no
    // difference to reading a regular file, the only kind accepted.
    Descriptor archive(openat(folder.get(), kArchive, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (archive.get() < 0) {
        if (errno == ELOOP)
            return failed(Outcome::NoArchive, archivePath + " is a symbolic link, not a package");
        return failed(Outcome::NoArchive, "cannot open " + archivePath + ": " + systemText());
    }
    struct stat info;
    if (fstat(archive.get(), &info) != 0)
        return failed(Outcome::NoArchive, "cannot inspect " + archivePath + ": " + systemText());
    if (!S_ISREG(info.st_mode)) return failed(Outcome::NoArchive, archivePath + " is not a regular file");

    if (expected) {
        std::string error;
        std::optional<Sha256Digest> actual = sha256OfDescriptor(archive.get(), &error);
        // A read error says nothing about the bytes: the archive stays.
        if (!actual) return failed(Outcome::Failed, "cannot read " + archivePath + ": " + error);
        if (*actual != *expected) {
            return failed(Outcome::NotVerified, archivePath + " has SHA-256 " + hexDigest(*actual) +
                                                    ", expected " + hexDigest(*expected) + "; not installed");
        }
    }
    return stageAndMove(folder.get(), archive.get());
}

PackageInstaller::Outcome PackageInstaller::stageAndMove(int folderFd, int archiveFd) {
    std::string archivePath = folder_ + kArchive;
    if (mkdirat(folderFd, kStaging, 0700) != 0) {
        // Recovery removes any staging it can; one that is still there could
        // not be removed and is reported, not followed.
        return failed(Outcome::Failed, std::string("cannot create the staging folder ") + folder_ + kStaging +
                                           ": " + systemText());
    }
    std::string error;
    // Everything until the marker is written leaves the installed game alone;
    // a failure there only removes the staging.
    auto abandon = [&](Outcome outcome, std::string reason) {
        std::string removeError;
        if (!StagedTree::remove(folderFd, kStaging, &removeError)) reason += "; " + removeError;
        return failed(outcome, std::move(reason));
    };
    {
        Descriptor staging(openat(folderFd, kStaging, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (staging.get() < 0)
            return abandon(Outcome::Failed, "cannot open the staging folder: " + systemText());

        PackageExtractor extractor(archiveFd, staging.get(), currentUmask());
        if (!extractor.run()) {
            Outcome outcome = extractor.failure() == PackageExtractor::Failure::Damaged  ? Outcome::Damaged
                              : extractor.failure() == PackageExtractor::Failure::NoRoom ? Outcome::NoRoom
                                                                                         : Outcome::Failed;
            return abandon(outcome, "cannot install " + archivePath + ": " + extractor.error());
        }

        struct stat game;
        bool found = fstatat(staging.get(), kGame, &game, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found || !S_ISREG(game.st_mode)) {
            const char* what = !found ? "missing" : S_ISDIR(game.st_mode) ? "a folder" : "not a regular file";
            return abandon(Outcome::LacksGame, archivePath + " does not hold the game: " + quoted(kGame) +
                                                   " is " + what + "; nothing installed");
        }
        if (!StagedTree::check(staging.get(), folderFd, &error)) {
            return abandon(Outcome::Refused,
                           "cannot install " + archivePath + ": " + error + "; nothing installed");
        }
        // No syncfs or fsync here: the marker protects against a launcher that
        // is killed (the page cache survives it), not against a power cut.
        // Flushing the staged package first doubled the install time of a
        // 300 MB package (measured with bench/extract).
        if (!writeMarker(folderFd, &error)) return abandon(Outcome::Failed, error);

        std::vector<StagedTree::Step> steps;
        if (!StagedTree::moveInto(staging.get(), folderFd, &steps, &error))
            return rollBack(folderFd, staging.get(), steps, error);
    }
    unlinkat(folderFd, kRollbackRecord, 0);
    if (!StagedTree::remove(folderFd, kStaging, &error) || unlinkat(folderFd, kMarker, 0) != 0) {
        // The game is in place; the next start clears what is left.
        reason_ = "the update is installed, but clearing up after it failed: " +
                  (error.empty() ? systemText() : error);
    }
    return Outcome::Installed;
}

PackageInstaller::Outcome PackageInstaller::rollBack(int folderFd, int stagingFd,
                                                     const std::vector<StagedTree::Step>& steps,
                                                     const std::string& moveError) {
    std::string error;
    if (!StagedTree::rollBack(stagingFd, folderFd, steps, &error)) {
        // The marker stays: the next start finishes the moves or puts the
        // set-aside files back.
        return failed(Outcome::Failed, "moving the update into " + folder_ + " stopped: " + moveError +
                                           "; undoing it failed too: " + error +
                                           "; the next start settles it");
    }
    recordRollback(folderFd);
    std::string reason =
        "moving the update into " + folder_ + " stopped: " + moveError + "; the old version was put back";
    if (!StagedTree::remove(folderFd, kStaging, &error) || unlinkat(folderFd, kMarker, 0) != 0)
        reason += "; clearing up after it failed: " + (error.empty() ? systemText() : error);
    return failed(Outcome::RolledBack, reason);
}

void PackageInstaller::recordRollback(int folderFd) {
    const std::string identity = archiveIdentity(folderFd);
    if (identity.empty()) return;
    Descriptor record(openat(folderFd, kRollbackRecord,
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (record.get() < 0) return;
    // Best effort: without the record the next start only tries once more.
    if (::write(record.get(), identity.data(), identity.size()) != static_cast<ssize_t>(identity.size()))
        unlinkat(folderFd, kRollbackRecord, 0);
}

bool PackageInstaller::moveUnsettled() const {
    struct stat marker;
    return lstat((folder_ + kMarker).c_str(), &marker) == 0;
}

bool PackageInstaller::archiveRolledBackBefore() const {
    Descriptor folder(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return false;
    const std::string identity = archiveIdentity(folder.get());
    if (identity.empty()) return false;
    Descriptor record(openat(folder.get(), kRollbackRecord, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (record.get() < 0) return false;
    char text[256];
    ssize_t n = ::read(record.get(), text, sizeof text);
    return n > 0 && std::string(text, static_cast<std::size_t>(n)) == identity;
}

bool packageArchivePresent(const std::string& folder) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    struct stat info;
    return lstat((path + kArchive).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool extractPackage(const std::string& storagePath) {
    return PackageInstaller(storagePath).installUnverified() == PackageInstaller::Outcome::Installed;
}

}  // namespace engine::extension
