#include "src/installer/PackageExtractor.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

#include "engine/platform/FileError.h"
#include "src/installer/ReasonText.h"

namespace engine::extension {

namespace {

using engine::FileError;
using engine::FileHandle;
using engine::FileStatus;
using engine::FolderHandle;

// Large enough that inflate and write(2) work in big strides; one for the
// output and one for the compressed input, per worker: with four workers the
// buffers take 2 MiB at most.
constexpr std::size_t kTransferBufferSize = 256 * 1024;
// Most member names fit; longer ones are read again at their full length.
constexpr std::size_t kNameBufferSize = 512;
// End-of-central-directory record without its comment.
constexpr std::size_t kEndRecordSize = 22;
constexpr uint64_t kMiB = 1 << 20;
// "Version made by" host of archives written on Unix systems.
constexpr unsigned long kUnixHost = 3;
// The file type bits of the Unix mode such archives record, and the types a
// member may have.
constexpr unsigned kUnixTypeMask = 0170000;
constexpr unsigned kUnixFolder = 0040000;
constexpr unsigned kUnixFile = 0100000;
// What the unzip library reads of the central directory per system call.
constexpr std::size_t kDirectoryWindowSize = 64 * 1024;
// Names the installer keeps for itself in the install folder.
constexpr const char kReservedPrefix[] = ".lornfell-";
// The launcher's own entries in the install folder, besides those names.
constexpr const char* kLauncherOwnedNames[] = {"lorn_launcher_zizez.exe", "Resources", ".lornfell.lock",
                                               "lorn.zip", "lorn.zip.tmp"};

// The unzip library reads the archive through these, at positions of its own,
// from the handle the caller opened: the archive is never opened again by
// name, so what was verified is what is read.
struct ArchiveStream {
    const FileHandle& file;
    uint64_t position = 0;
    FileError error;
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
    auto* s = static_cast<ArchiveStream*>(stream);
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
        const std::int64_t n = s->file.readAt(s->window.data(), s->window.size(), s->position);
        if (n < 0) s->error = FileError::last();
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
    return static_cast<ArchiveStream*>(stream)->position;
}

long seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<ArchiveStream*>(stream);
    if (origin == ZLIB_FILEFUNC_SEEK_SET) {
        s->position = offset;
    } else if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        s->position += offset;
    } else {
        FileStatus info;
        if (!s->file.status(&info)) return -1;
        s->position = info.size + offset;
    }
    return 0;
}

int closeStream(voidpf, voidpf) {
    return 0;
}

int streamError(voidpf, voidpf stream) {
    return static_cast<ArchiveStream*>(stream)->error.failed() ? 1 : 0;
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
    unsigned type = mode & kUnixTypeMask;
    if (type != 0 && type != (folder ? kUnixFolder : kUnixFile)) return 0;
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

std::string memberDiskPath(const std::string& name) {
    return diskPath(name);
}

PackageExtractor::PackageExtractor(engine::NativeHandle archive, engine::NativeHandle folder, unsigned umask,
                                   unsigned workers)
    : archive_(FileHandle::borrow(archive)),
      folder_(FolderHandle::borrow(folder)),
      umask_(umask & 0777),
      workers_(workers != 0 ? workers : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers)) {}

PackageExtractor::~PackageExtractor() = default;

bool PackageExtractor::fail(Failure kind, std::string message) {
    failure_ = kind;
    error_ = std::move(message);
    return false;
}

bool PackageExtractor::failSystem(const FileError& error, std::string message) {
    return fail(error.kind() == FileError::Kind::NoRoom ? Failure::NoRoom : Failure::System,
                std::move(message) + ": " + error.text());
}

bool PackageExtractor::failStream(const std::string& member) {
    std::string message =
        member.empty() ? stream_->error() : "member " + quoted(member) + ": " + stream_->error();
    return fail(stream_->readFailed() ? Failure::System : Failure::Damaged, std::move(message));
}

bool PackageExtractor::readArchiveDirectory() {
    ArchiveStream source{archive_, 0, FileError()};
    zlib_filefunc64_def functions{openStream, readStream,  writeStream, tellStream,
                                  seekStream, closeStream, streamError, &source};
    unzFile archive = unzOpen2_64(&source, &functions);
    // The unzip library does not find the end record of an archive that has
    // nothing else in it.
    if (!archive) {
        if (isEmptyArchive()) return true;
        if (source.error.failed()) return failSystem(source.error, "cannot read the archive");
        return fail(Failure::Damaged, "not a zip archive, or its central directory is damaged");
    }
    ArchiveCloser closer(archive);
    stream_ = std::make_unique<ZipMemberStream>(archive_, kTransferBufferSize);
    return readDirectory(archive);
}

bool PackageExtractor::run() {
    error_.clear();
    failure_ = Failure::None;
    if (!readArchiveDirectory() || !checkSpace()) return false;

    // A member that cannot be laid out fails where it stands in the archive:
    // the files before it are still written, as they would be one by one,
    // in case one of them fails first.
    const std::size_t laidOut = layOut();
    if (!writeFiles(laidOut)) return false;
    if (laidOut < members_.size()) return false;
    return applyFolderModes();
}

bool PackageExtractor::adoptStaged(const std::vector<StagedMember>& staged) {
    error_.clear();
    failure_ = Failure::None;
    if (!readArchiveDirectory()) return false;
    if (members_.size() != staged.size()) {
        return fail(Failure::Damaged, "the central directory lists " + std::to_string(members_.size()) +
                                          " members, the local headers " + std::to_string(staged.size()));
    }
    std::vector<const Member*> byOffset;
    for (const Member& member : members_) byOffset.push_back(&member);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Member* a, const Member* b) { return a->record.localOffset < b->record.localOffset; });
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const Member& listed = *byOffset[i];
        const StagedMember& local = staged[i];
        const ZipMemberRecord& a = listed.record;
        const ZipMemberRecord& b = local.record;
        if (listed.name != local.name || a.localOffset != b.localOffset || a.flags != b.flags ||
            a.method != b.method || a.crc != b.crc || a.compressedSize != b.compressedSize ||
            a.uncompressedSize != b.uncompressedSize) {
            return fail(Failure::Damaged, "member " + quoted(local.name) + " at offset " +
                                              std::to_string(b.localOffset) +
                                              " differs between its local header and the central directory");
        }
    }
    // The modes run() gives: folders their recorded bits (or the default)
    // with the owner's rwx, files their recorded bits or 0666, both less the umask.
    const unsigned defaultFolderMode = (0777 & ~umask_) | 0700;
    for (const Member& member : members_) {
        for (std::size_t slash = member.path.find('/'); slash != std::string::npos;
             slash = member.path.find('/', slash + 1)) {
            folders_.emplace(member.path.substr(0, slash), defaultFolderMode);
        }
        if (member.folder) {
            if (member.path.empty()) continue;
            folders_.emplace(member.path, defaultFolderMode);
            if (member.mode != 0) folders_[member.path] = ((member.mode & ~umask_) | 0700) & 0777;
            continue;
        }
        const unsigned mode = (member.mode != 0 ? member.mode : 0666) & ~umask_;
        if (!folder_.setModeOf(member.path, mode))
            return failSystem(FileError::last(), "cannot set the mode of " + quoted(member.path));
    }
    return applyFolderModes();
}

bool PackageExtractor::isEmptyArchive() const {
    unsigned char record[kEndRecordSize];
    FileStatus info;
    return archive_.status(&info) && archive_.readAt(record, sizeof record, 0) == sizeof record &&
           std::memcmp(record, "PK\x05\x06", 4) == 0 && record[10] == 0 && record[11] == 0 &&
           info.size == sizeof record + (record[20] | (record[21] << 8));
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
    FolderHandle::Space space;
    if (!folder_.freeSpace(&space)) return failSystem(FileError::last(), "cannot tell the free disk space");
    uint64_t have = space.bytes;
    if (need > have) {
        uint64_t needMiB = need / kMiB + (need % kMiB != 0 ? 1 : 0);
        return fail(Failure::NoRoom, "not enough disk space: need " + std::to_string(needMiB) +
                                         " MiB, have " + std::to_string(have / kMiB) + " MiB");
    }
    // File systems without a fixed inode table have no count to run out of.
    if (space.inodesLimited && entries.size() > space.inodes) {
        return fail(Failure::NoRoom, "not enough free inodes: need " + std::to_string(entries.size()) +
                                         ", have " + std::to_string(space.inodes));
    }
    return true;
}

bool PackageExtractor::ensureFolders(const std::string& path, const Member& member) {
    unsigned defaultMode = (0777 & ~umask_) | 0700;
    for (std::size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (folders_.count(prefix) == 0) {
            // The files are made only once every folder is: a file name
            // claimed earlier is not on the disk yet.
            const bool taken = files_.count(prefix) != 0;
            if (taken || !folder_.makeFolder(prefix, 0700)) {
                const FileError error = taken ? FileError() : FileError::last();
                if (taken || error.kind() == FileError::Kind::Exists) {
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

std::size_t PackageExtractor::layOut() {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const Member& member = members_[i];
        if (member.folder) {
            if (!member.path.empty() && !ensureFolders(member.path, member)) return i;
            continue;
        }
        std::size_t slash = member.path.rfind('/');
        if (slash != std::string::npos && !ensureFolders(member.path.substr(0, slash), member)) return i;
        if (!claimFile(member)) return i;
    }
    return members_.size();
}

// The files are not made yet: their names are told apart here, so that a
// clash is worded the same whichever worker would have met it first.
bool PackageExtractor::claimFile(const Member& member) {
    if (folders_.count(member.path)) {
        return fail(Failure::Damaged,
                    "member " + quoted(member.name) + " is a file where the archive also has a folder");
    }
    if (!files_.insert(member.path).second)
        return fail(Failure::Damaged, "member " + quoted(member.name) + " appears twice in the archive");
    return true;
}

bool PackageExtractor::writeFiles(std::size_t end) {
    next_ = 0;
    failedAt_ = members_.size();
    const auto files = static_cast<std::size_t>(
        std::count_if(members_.begin(), members_.begin() + static_cast<std::ptrdiff_t>(end),
                      [](const Member& member) { return !member.folder; }));
    std::vector<Worker> workers(std::clamp<std::size_t>(files, 1, workers_));
    for (std::size_t i = 0; i < workers.size(); ++i) {
        Worker& worker = workers[i];
        worker.buffer.resize(kTransferBufferSize);
        if (i == 0) {
            worker.stream = std::move(stream_);
        } else {
            worker.stream = std::make_unique<ZipMemberStream>(archive_, kTransferBufferSize);
            worker.stream->locateLike(*workers[0].stream);
        }
    }
    // The calling thread is the first worker. A thread the system will not
    // start leaves its share to the others.
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers.size(); ++i) {
        try {
            threads.emplace_back([this, &worker = workers[i], end] { work(worker, end); });
        } catch (const std::system_error&) {
            break;
        }
    }
    work(workers[0], end);
    for (std::thread& thread : threads) thread.join();

    const Worker* first = nullptr;
    for (const Worker& worker : workers) {
        if (worker.fault.kind != Failure::None && (!first || worker.fault.index < first->fault.index))
            first = &worker;
    }
    stream_ = std::move(workers[0].stream);
    if (!first) return true;
    return fail(first->fault.kind, first->fault.message);
}

// Runs on every worker thread: nothing thrown may leave it.
void PackageExtractor::work(Worker& worker, std::size_t end) {
    std::size_t index = 0;
    try {
        for (;;) {
            index = next_.fetch_add(1);
            // Members are handed out in archive order, so once one has
            // failed, every member not yet started comes after it.
            if (index >= end || index > failedAt_.load()) return;
            if (members_[index].folder) continue;
            if (writeMember(index, worker) != Written::Done) return;
        }
    } catch (const std::exception& e) {
        worker.fault = {index, Failure::System, "member " + quoted(members_[index].name) + ": " + e.what()};
        stopAfter(index);
    }
}

void PackageExtractor::stopAfter(std::size_t index) {
    std::size_t current = failedAt_.load();
    while (index < current && !failedAt_.compare_exchange_weak(current, index)) {
    }
}

PackageExtractor::Written PackageExtractor::writeMember(std::size_t index, Worker& worker) {
    const Member& member = members_[index];
    ZipMemberStream& stream = *worker.stream;
    auto failed = [&](Failure kind, std::string message) {
        worker.fault = {index, kind, std::move(message)};
        stopAfter(index);
        return Written::Failed;
    };
    auto failedSystem = [&](const FileError& error, std::string message) {
        return failed(error.kind() == FileError::Kind::NoRoom ? Failure::NoRoom : Failure::System,
                      std::move(message) + ": " + error.text());
    };
    auto failedStream = [&]() {
        return failed(stream.readFailed() ? Failure::System : Failure::Damaged,
                      "member " + quoted(member.name) + ": " + stream.error());
    };

    if (!stream.open(member.record)) return failedStream();
    FileHandle file = folder_.openFile(member.path, FileHandle::Mode::CreateNew);
    if (!file.valid()) return failedSystem(FileError::last(), "cannot create " + quoted(member.path));
    // The first problem wins; the file is closed on every way out.
    Written written = Written::Done;
    for (;;) {
        // An earlier member failed: this one no longer matters.
        if (failedAt_.load(std::memory_order_relaxed) < index) {
            written = Written::Stopped;
            break;
        }
        long n = stream.read(worker.buffer.data(), worker.buffer.size());
        if (n == 0) break;
        if (n < 0) {
            written = failedStream();
            break;
        }
        if (!file.write(worker.buffer.data(), static_cast<std::size_t>(n))) {
            written = failedSystem(FileError::last(), "cannot write " + quoted(member.path));
            break;
        }
    }
    unsigned mode = (member.mode != 0 ? member.mode : 0666) & ~umask_;
    if (written == Written::Done && !file.setMode(mode))
        written = failedSystem(FileError::last(), "cannot set the mode of " + quoted(member.path));
    // Deferred write errors (quota, network file systems) surface at close.
    if (!file.close() && written == Written::Done)
        written = failedSystem(FileError::last(), "cannot write " + quoted(member.path));
    return written;
}

bool PackageExtractor::applyFolderModes() {
    for (const auto& [path, mode] : folders_) {
        if (!folder_.setModeOf(path, mode)) {
            return failSystem(FileError::last(), "cannot set the mode of folder " + quoted(path));
        }
    }
    return true;
}

}  // namespace engine::extension
