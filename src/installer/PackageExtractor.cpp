#include "src/installer/PackageExtractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/platform/FileUtils.h"
#include "src/installer/ZipMemberStream.h"

namespace engine::extension {

namespace {

// Large enough that inflate and write(2) work in big strides; one for the
// output and one for the compressed input, per extraction.
constexpr std::size_t kTransferBufferSize = 256 * 1024;
// Most member names fit; longer ones are read again at their full length.
constexpr std::size_t kNameBufferSize = 512;
// End-of-central-directory record without its comment.
constexpr std::size_t kEndRecordSize = 22;

constexpr unsigned kDefaultFileMode = 0644;
// "Version made by" host of archives written on Unix systems.
constexpr unsigned long kUnixHost = 3;

// Closes the archive on every way out.
class ArchiveCloser {
public:
    explicit ArchiveCloser(unzFile archive) : archive_(archive) {}
    ~ArchiveCloser() { unzClose(archive_); }
    ArchiveCloser(const ArchiveCloser&) = delete;
    ArchiveCloser& operator=(const ArchiveCloser&) = delete;

private:
    unzFile archive_;
};

// The rwx bits an archive records for a member, or 0 when it records none
// usable. Links and other special entries count as recording none: they are
// written as plain files.
unsigned recordedMode(unsigned long versionMadeBy, unsigned long externalAttributes, bool folder) {
    if ((versionMadeBy >> 8) != kUnixHost) return 0;
    unsigned mode = static_cast<unsigned>(externalAttributes >> 16);
    unsigned type = mode & S_IFMT;
    if (type != 0 && type != (folder ? S_IFDIR : S_IFREG)) return 0;
    return mode & 0777;
}

bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

int openTarget(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kDefaultFileMode);
    // A read-only file from an earlier extraction, or a program of the game
    // that is running: replace the file rather than write into it.
    if (fd < 0 && (errno == EACCES || errno == ETXTBSY)) {
        if (::unlink(path.c_str()) == 0) {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kDefaultFileMode);
        }
    }
    return fd;
}

}  // namespace

bool isSafeMemberName(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() > 1 && name[1] == ':') return false;
    if (name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

PackageExtractor::PackageExtractor(std::string archivePath, std::string folder)
    : archivePath_(std::move(archivePath)), folder_(std::move(folder)) {}

PackageExtractor::~PackageExtractor() {
    if (archiveFd_ >= 0) ::close(archiveFd_);
}

bool PackageExtractor::run() {
    fileUtils_ = FileUtils::instance();
    if (!fileUtils_) return false;
    std::string openable = fileUtils_->toOpenablePath(archivePath_);
    unzFile archive = unzOpen64(openable.c_str());
    // The unzip library does not find the end record of an archive that has
    // nothing else in it.
    if (!archive) return isEmptyArchive();
    ArchiveCloser closer(archive);
    archiveFd_ = ::open(openable.c_str(), O_RDONLY | O_CLOEXEC);
    if (archiveFd_ < 0) return false;
    stream_ = std::make_unique<ZipMemberStream>(archiveFd_, kTransferBufferSize);
    if (!extractMembers(archive)) return false;

    for (const auto& [path, mode] : folderModes_) {
        ::chmod(fileUtils_->toOpenablePath(path).c_str(), mode);
    }
    return true;
}

bool PackageExtractor::isEmptyArchive() const {
    int fd = ::open(fileUtils_->toOpenablePath(archivePath_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char record[kEndRecordSize];
    struct stat info;
    bool empty = ::fstat(fd, &info) == 0 && ::pread(fd, record, sizeof record, 0) == sizeof record &&
                 std::memcmp(record, "PK\x05\x06", 4) == 0 && record[10] == 0 && record[11] == 0 &&
                 static_cast<uint64_t>(info.st_size) == sizeof record + (record[20] | (record[21] << 8));
    ::close(fd);
    return empty;
}

bool PackageExtractor::extractMembers(void* archive) {
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) return false;
    if (global.number_entry == 0) return true;

    buffer_.resize(kTransferBufferSize);
    std::string name(kNameBufferSize, '\0');
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        unz_file_info64 info;
        name.resize(kNameBufferSize);
        if (unzGetCurrentFileInfo64(archive, &info, &name[0], name.size(), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            return false;
        }
        if (info.size_filename >= kNameBufferSize) {
            name.resize(info.size_filename + 1);
            if (unzGetCurrentFileInfo64(archive, &info, &name[0], name.size(), nullptr, 0, nullptr, 0) !=
                UNZ_OK) {
                return false;
            }
        }
        // The recorded length, so that a NUL inside the name is seen and refused.
        name.resize(info.size_filename);

        if (!extractMember(archive, name, info.version, info.external_fa)) return false;
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) return false;
    }
    return true;
}

bool PackageExtractor::extractMember(void* archive, const std::string& name, unsigned long versionMadeBy,
                                     unsigned long externalAttributes) {
    if (!isSafeMemberName(name)) return false;
    std::string target = folder_ + name;

    if (name.back() == '/') {
        if (!fileUtils_->createDirectory(target)) return false;
        knownFolders_.insert(name.substr(0, name.size() - 1));
        unsigned mode = recordedMode(versionMadeBy, externalAttributes, true);
        if (mode != 0) folderModes_.emplace_back(target, mode);
        return true;
    }

    if (!ensureParentFolders(name)) return false;
    unsigned mode = recordedMode(versionMadeBy, externalAttributes, false);
    if (mode == 0) mode = kDefaultFileMode;
    if (stream_->open(unzGetOffset64(archive))) {
        return writeMember(target, mode,
                           [this](char* out, std::size_t size) { return stream_->read(out, size); });
    }
    // Not readable in place (bytes in front of the archive): the library
    // knows where the member really is.
    return writeFromLibrary(archive, target, mode);
}

bool PackageExtractor::ensureParentFolders(const std::string& name) {
    std::size_t lastSlash = name.rfind('/');
    if (lastSlash == std::string::npos) return true;
    if (knownFolders_.count(name.substr(0, lastSlash))) return true;
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        std::string prefix = name.substr(0, slash);
        if (knownFolders_.count(prefix)) continue;
        if (!fileUtils_->createDirectory(folder_ + prefix)) return false;
        knownFolders_.insert(prefix);
    }
    return true;
}

bool PackageExtractor::writeFromLibrary(void* archive, const std::string& target, unsigned mode) {
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    bool written = writeMember(target, mode, [archive](char* out, std::size_t size) -> long {
        return unzReadCurrentFile(archive, out, static_cast<unsigned>(size));
    });
    // Closing the member checks its CRC once all of it has been read.
    if (unzCloseCurrentFile(archive) != UNZ_OK) written = false;
    return written;
}

bool PackageExtractor::writeMember(const std::string& target, unsigned mode, const MemberReader& read) {
    int fd = openTarget(fileUtils_->toOpenablePath(target));
    if (fd < 0) return false;

    bool ok = true;
    for (;;) {
        long n = read(buffer_.data(), buffer_.size());
        if (n == 0) break;
        if (n < 0 || !writeAll(fd, buffer_.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Some file systems keep no modes; the bytes matter more than the bits.
    if (ok) ::fchmod(fd, mode);
    // Deferred write errors (quota, network file systems) surface at close.
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool extractPackage(const std::string& storagePath) {
    return PackageExtractor(storagePath + "lorn.zip", storagePath).run();
}

}  // namespace engine::extension
