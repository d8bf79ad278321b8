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
    struct stat marker;
    bool moving = fstatat(folderFd, kMarker, &marker, AT_SYMLINK_NOFOLLOW) == 0;
    if (moving && !S_ISREG(marker.st_mode)) {
        reason_ = std::string("the move marker ") + folder_ + kMarker + " is not a file";
        return false;
    }
    if (moving) {
        Descriptor staging(openat(folderFd, kStaging, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (staging.get() < 0 && errno != ENOENT) {
            reason_ =
                std::string("cannot open the staging folder ") + folder_ + kStaging + ": " + systemText();
            return false;
        }
        if (staging.get() >= 0 && !StagedTree::moveInto(staging.get(), folderFd, &error)) {
            reason_ = "cannot finish moving the interrupted update into " + folder_ + ": " + error;
            return false;
        }
    }
    // Staging without a marker is an extraction that failed or was cut short:
    // it never touched the installed game.
    if (!StagedTree::remove(folderFd, kStaging, &error)) {
        reason_ = "cannot remove the staging folder in " + folder_ + ": " + error;
        return false;
    }
    unlinkat(folderFd, kMarkerTemporary, 0);
    if (moving && unlinkat(folderFd, kMarker, 0) != 0) {
        reason_ = std::string("cannot remove the move marker ") + folder_ + kMarker + ": " + systemText();
        return false;
    }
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
        if (!actual) return failed(Outcome::NotVerified, "cannot read " + archivePath + ": " + error);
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
        if (!extractor.run())
            return abandon(Outcome::Failed, "cannot install " + archivePath + ": " + extractor.error());

        struct stat game;
        bool found = fstatat(staging.get(), kGame, &game, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found || !S_ISREG(game.st_mode)) {
            const char* what = !found ? "missing" : S_ISDIR(game.st_mode) ? "a folder" : "not a regular file";
            return abandon(Outcome::LacksGame, archivePath + " does not hold the game: " + quoted(kGame) +
                                                   " is " + what + "; nothing installed");
        }
        if (!StagedTree::check(staging.get(), folderFd, &error)) {
            return abandon(Outcome::Failed,
                           "cannot install " + archivePath + ": " + error + "; nothing installed");
        }
        // No syncfs or fsync here: the marker protects against a launcher that
        // is killed (the page cache survives it), not against a power cut.
        // Flushing the staged package first doubled the install time of a
        // 300 MB package (measured with bench/extract).
        if (!writeMarker(folderFd, &error)) return abandon(Outcome::Failed, error);

        if (!StagedTree::moveInto(staging.get(), folderFd, &error)) {
            return failed(Outcome::Failed, "moving the update into " + folder_ + " stopped: " + error +
                                               "; the next start finishes it");
        }
    }
    if (!StagedTree::remove(folderFd, kStaging, &error) || unlinkat(folderFd, kMarker, 0) != 0) {
        // The game is in place; the next start clears what is left.
        reason_ = "the update is installed, but clearing up after it failed: " +
                  (error.empty() ? systemText() : error);
    }
    return Outcome::Installed;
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
