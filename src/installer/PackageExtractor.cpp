#include "src/installer/PackageExtractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "src/installer/ReasonText.h"

namespace engine::extension {

namespace {

// Large enough that inflate and write(2) work in big strides; one for the
// output and one for the compressed input, per extraction.
constexpr std::size_t kTransferBufferSize = 256 * 1024;
// Most member names fit; longer ones are read again at their full length.
constexpr std::size_t kNameBufferSize = 512;
// End-of-central-directory record without its comment.
constexpr std::size_t kEndRecordSize = 22;
constexpr uint64_t kMiB = 1 << 20;
// "Version made by" host of archives written on Unix systems.
constexpr unsigned long kUnixHost = 3;
// What the unzip library reads of the central directory per system call.
constexpr std::size_t kDirectoryWindowSize = 64 * 1024;
// Names the installer keeps for itself in the install folder.
constexpr const char kReservedPrefix[] = ".lornfell-";
// The launcher's own entries in the install folder, besides those names.
constexpr const char* kLauncherOwnedNames[] = {"lorn_launcher_zizez.exe", "Resources", ".lornfell.lock",
                                               "lorn.zip", "lorn.zip.tmp"};

// The unzip library reads the archive through these, at positions of its own,
// from the descriptor the caller opened: the archive is never opened again by
// name, so what was verified is what is read.
struct DescriptorStream {
    int fd;
    uint64_t position = 0;
    int error = 0;
    // The library reads its records field by field: one pread per field would
    // cost a system call per few bytes, so it reads through this window.
    std::vector<char> window = std::vector<char>(kDirectoryWindowSize);
    uint64_t windowStart = 0;
    std::size_t windowLength = 0;
};

voidpf openStream(voidpf opaque, const void*, int) {
    return opaque;
}

uLong readStream(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* s = static_cast<DescriptorStream*>(stream);
    auto* bytes = static_cast<char*>(buffer);
    uLong done = 0;
    while (done < size) {
        if (s->position >= s->windowStart && s->position < s->windowStart + s->windowLength) {
            std::size_t at = static_cast<std::size_t>(s->position - s->windowStart);
            std::size_t count = std::min<std::size_t>(size - done, s->windowLength - at);
            std::memcpy(bytes + done, s->window.data() + at, count);
            done += count;
            s->position += count;
            continue;
        }
        ssize_t n = pread(s->fd, s->window.data(), s->window.size(), static_cast<off_t>(s->position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) s->error = errno;
        if (n <= 0) break;
        s->windowStart = s->position;
        s->windowLength = static_cast<std::size_t>(n);
    }
    return done;
}

uLong writeStream(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T tellStream(voidpf, voidpf stream) {
    return static_cast<DescriptorStream*>(stream)->position;
}

long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<DescriptorStream*>(stream);
    if (origin == ZLIB_FILEFUNC_SEEK_SET) {
        s->position = offset;
    } else if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        s->position += offset;
    } else {
        struct stat info;
        if (fstat(s->fd, &info) != 0) return -1;
        s->position = static_cast<uint64_t>(info.st_size) + offset;
    }
    return 0;
}

int closeStream(voidpf, voidpf) {
    return 0;
}

int streamError(voidpf, voidpf stream) {
    return static_cast<DescriptorStream*>(stream)->error;
}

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
// usable. Links and other special entries count as recording none.
unsigned recordedMode(unsigned long versionMadeBy, unsigned long externalAttributes, bool folder) {
    if ((versionMadeBy >> 8) != kUnixHost) return 0;
    unsigned mode = static_cast<unsigned>(externalAttributes >> 16);
    unsigned type = mode & S_IFMT;
    if (type != 0 && type != (folder ? S_IFDIR : S_IFREG)) return 0;
    return mode & 0777;
}

// The member name as a path below the folder: '/'-separated, without empty
// or "." components.
std::string diskPath(const std::string& name) {
    std::string path;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string component = name.substr(start, end - start);
        if (!component.empty() && component != ".") {
            if (!path.empty()) path += '/';
            path += component;
        }
        start = end + 1;
    }
    return path;
}

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isNoRoomError(int error) {
    return error == ENOSPC || error == EDQUOT;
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

bool isLauncherOwnedName(const std::string& path) {
    const std::string first = path.substr(0, path.find('/'));
    const std::string prefix = first.substr(0, sizeof kReservedPrefix - 1);
    if (sameIgnoringAsciiCase(prefix, kReservedPrefix)) return true;
    for (const char* name : kLauncherOwnedNames) {
        if (sameIgnoringAsciiCase(first, name)) return true;
    }
    return false;
}

PackageExtractor::PackageExtractor(int archiveFd, int folderFd, unsigned umask)
    : archiveFd_(archiveFd), folderFd_(folderFd), umask_(umask & 0777) {}

PackageExtractor::~PackageExtractor() = default;

bool PackageExtractor::fail(Failure kind, std::string message) {
    failure_ = kind;
    error_ = std::move(message);
    return false;
}

bool PackageExtractor::failSystem(int error, std::string message) {
    return fail(isNoRoomError(error) ? Failure::NoRoom : Failure::System,
                std::move(message) + ": " + std::strerror(error));
}

bool PackageExtractor::failStream(const std::string& member) {
    std::string message =
        member.empty() ? stream_->error() : "member " + quoted(member) + ": " + stream_->error();
    return fail(stream_->readFailed() ? Failure::System : Failure::Damaged, std::move(message));
}

bool PackageExtractor::run() {
    error_.clear();
    failure_ = Failure::None;
    DescriptorStream source{archiveFd_};
    zlib_filefunc64_def functions{openStream, readStream,  writeStream, tellStream,
                                  seekStream, closeStream, streamError, &source};
    unzFile archive = unzOpen2_64(&source, &functions);
    // The unzip library does not find the end record of an archive that has
    // nothing else in it.
    if (!archive) {
        if (isEmptyArchive()) return true;
        if (source.error != 0) return failSystem(source.error, "cannot read the archive");
        return fail(Failure::Damaged, "not a zip archive, or its central directory is damaged");
    }
    ArchiveCloser closer(archive);
    stream_ = std::make_unique<ZipMemberStream>(archiveFd_, kTransferBufferSize);
    if (!readDirectory(archive) || !checkSpace()) return false;

    buffer_.resize(kTransferBufferSize);
    for (const Member& member : members_) {
        if (member.folder) {
            if (!member.path.empty() && !ensureFolders(member.path, member)) return false;
            continue;
        }
        std::size_t slash = member.path.rfind('/');
        if (slash != std::string::npos && !ensureFolders(member.path.substr(0, slash), member)) return false;
        if (!writeMember(member)) return false;
    }
    return applyFolderModes();
}

bool PackageExtractor::isEmptyArchive() const {
    unsigned char record[kEndRecordSize];
    struct stat info;
    return ::fstat(archiveFd_, &info) == 0 &&
           ::pread(archiveFd_, record, sizeof record, 0) == sizeof record &&
           std::memcmp(record, "PK\x05\x06", 4) == 0 && record[10] == 0 && record[11] == 0 &&
           static_cast<uint64_t>(info.st_size) == sizeof record + (record[20] | (record[21] << 8));
}

bool PackageExtractor::readDirectory(void* archive) {
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK)
        return fail(Failure::Damaged, "cannot read the archive's directory");
    if (!stream_->locateArchive(global.size_comment)) return failStream("");
    if (global.number_entry == 0) return true;

    std::string name(kNameBufferSize, '\0');
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        unz_file_info64 info;
        name.resize(kNameBufferSize);
        if (unzGetCurrentFileInfo64(archive, &info, &name[0], name.size(), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            return fail(Failure::Damaged, "the archive's central directory is damaged");
        }
        if (info.size_filename >= kNameBufferSize) {
            name.resize(info.size_filename + 1);
            if (unzGetCurrentFileInfo64(archive, &info, &name[0], name.size(), nullptr, 0, nullptr, 0) !=
                UNZ_OK) {
                return fail(Failure::Damaged, "the archive's central directory is damaged");
            }
        }
        // The recorded length, so that a NUL inside the name is seen and refused.
        name.resize(info.size_filename);
        if (!addMember(name, info.version, info.external_fa, unzGetOffset64(archive))) return false;
        if (i + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            return fail(Failure::Damaged, "the archive's central directory is damaged");
        }
    }
    return true;
}

bool PackageExtractor::addMember(const std::string& name, unsigned long versionMadeBy,
                                 unsigned long externalAttributes, uint64_t centralOffset) {
    if (!isSafeMemberName(name))
        return fail(Failure::Damaged, "member " + quoted(name) + " would land outside the folder");
    Member member;
    member.name = name;
    member.path = diskPath(name);
    member.folder = name.back() == '/';
    if (member.path.empty() && !member.folder)
        return fail(Failure::Damaged, "member " + quoted(name) + " has no file name");
    if (isLauncherOwnedName(member.path)) {
        return fail(Failure::Damaged,
                    "member " + quoted(name) + " uses a name the launcher keeps for itself");
    }
    member.mode = recordedMode(versionMadeBy, externalAttributes, member.folder);
    if (!stream_->readRecord(centralOffset, &member.record)) return failStream(name);
    if (member.record.encrypted())
        return fail(Failure::Damaged, "member " + quoted(name) + " is encrypted, which is not supported");
    if (!member.record.supportedMethod()) {
        return fail(Failure::Damaged, "member " + quoted(name) + " uses compression method " +
                                          std::to_string(member.record.method) + " (" +
                                          zipMethodName(member.record.method) + "), which is not supported");
    }
    members_.push_back(std::move(member));
    return true;
}

bool PackageExtractor::checkSpace() {
    uint64_t need = 0;
    // Every file and every folder takes an inode; folders count once however
    // many members lie below them.
    std::unordered_set<std::string> entries;
    for (const Member& member : members_) {
        for (std::size_t slash = member.path.find('/'); slash != std::string::npos;
             slash = member.path.find('/', slash + 1)) {
            entries.insert(member.path.substr(0, slash));
        }
        if (!member.path.empty()) entries.insert(member.path);
        if (member.folder) continue;
        uint64_t size = member.record.uncompressedSize;
        need = size > std::numeric_limits<uint64_t>::max() - need ? std::numeric_limits<uint64_t>::max()
                                                                  : need + size;
    }
    struct statvfs space;
    if (fstatvfs(folderFd_, &space) != 0) return failSystem(errno, "cannot tell the free disk space");
    uint64_t have = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    if (need > have) {
        uint64_t needMiB = need / kMiB + (need % kMiB != 0 ? 1 : 0);
        return fail(Failure::NoRoom, "not enough disk space: need " + std::to_string(needMiB) +
                                         " MiB, have " + std::to_string(have / kMiB) + " MiB");
    }
    // File systems without a fixed inode table report 0 files in all.
    if (space.f_files != 0 && entries.size() > space.f_favail) {
        return fail(Failure::NoRoom, "not enough free inodes: need " + std::to_string(entries.size()) +
                                         ", have " + std::to_string(space.f_favail));
    }
    return true;
}

bool PackageExtractor::ensureFolders(const std::string& path, const Member& member) {
    unsigned defaultMode = (0777 & ~umask_) | 0700;
    for (std::size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (folders_.count(prefix) == 0) {
            if (mkdirat(folderFd_, prefix.c_str(), 0700) != 0) {
                int error = errno;
                if (error == EEXIST) {
                    return fail(Failure::Damaged, "member " + quoted(member.name) + " needs a folder " +
                                                      quoted(prefix) + " where the archive has a file");
                }
                return failSystem(error, "cannot create folder " + quoted(prefix));
            }
            folders_[prefix] = defaultMode;
        }
        if (slash == std::string::npos) break;
    }
    if (member.folder && member.path == path && member.mode != 0) {
        folders_[path] = ((member.mode & ~umask_) | 0700) & 0777;
    }
    return true;
}

bool PackageExtractor::writeMember(const Member& member) {
    if (!stream_->open(member.record)) return failStream(member.name);
    int fd =
        openat(folderFd_, member.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST && folders_.count(member.path)) {
            return fail(Failure::Damaged,
                        "member " + quoted(member.name) + " is a file where the archive also has a folder");
        }
        if (errno == EEXIST && files_.count(member.path)) {
            return fail(Failure::Damaged, "member " + quoted(member.name) + " appears twice in the archive");
        }
        return failSystem(errno, "cannot create " + quoted(member.path));
    }
    files_.insert(member.path);
    // The first problem wins; the descriptor is closed on every way out.
    bool ok = true;
    for (;;) {
        long n = stream_->read(buffer_.data(), buffer_.size());
        if (n == 0) break;
        if (n < 0) {
            ok = failStream(member.name);
            break;
        }
        if (!writeAll(fd, buffer_.data(), static_cast<std::size_t>(n))) {
            ok = failSystem(errno, "cannot write " + quoted(member.path));
            break;
        }
    }
    unsigned mode = (member.mode != 0 ? member.mode : 0666) & ~umask_;
    if (ok && fchmod(fd, mode) != 0) ok = failSystem(errno, "cannot set the mode of " + quoted(member.path));
    // Deferred write errors (quota, network file systems) surface at close.
    if (::close(fd) != 0 && ok) ok = failSystem(errno, "cannot write " + quoted(member.path));
    return ok;
}

bool PackageExtractor::applyFolderModes() {
    for (const auto& [path, mode] : folders_) {
        if (fchmodat(folderFd_, path.c_str(), mode, 0) != 0) {
            return failSystem(errno, "cannot set the mode of folder " + quoted(path));
        }
    }
    return true;
}

}  // namespace engine::extension
