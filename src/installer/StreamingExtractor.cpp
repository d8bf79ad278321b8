/*
 * Walks a zip archive's local headers from offset 0 while its bytes are still arriving, creates
 * each folder and file in the staging folder, and hands the files' data to a writer pool. run()
 * drives the loop on the calling thread: readLocalHeader() describes the member at offset_,
 * makeFolders() and haveRoomFor() prepare the disk, and offset_ then moves past the member's data
 * without waiting for it to be inflated. The walk ends at the central directory, which sets done_,
 * or at the first problem, which stop() records in why_. Once the pool exists, each way out of
 * run() finishes it first.
 */
#include "src/installer/StreamingExtractor.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "engine/platform/FileError.h"
#include "src/installer/MemberWriterPool.h"
#include "src/installer/PackageExtractor.h"
#include "src/installer/ReasonText.h"
#include "src/installer/ZipLayout.h"

namespace engine::extension {

namespace {

using engine::FileError;
using engine::FileHandle;
using engine::FolderHandle;
using namespace zip;

// Bit 3 of a member's flags. With it set, the local header cannot be relied on for the compressed
// size, and so not for where the next header starts.
constexpr uint16_t kDataDescriptorFlag = 1 << 3;
// Threads inflating at once when the caller does not choose: one per core, no more.
constexpr unsigned kMaxThreads = 4;

}  // namespace

StreamingExtractor::StreamingExtractor(const FileHandle& archive, engine::NativeHandle staging,
                                       ZipMemberStream::Availability availability, unsigned threads)
    : archive_(archive), staging_(FolderHandle::borrow(staging)), availability_(std::move(availability)) {
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 1, and
    // 16 cores 4. A count chosen by the caller is not clamped.
    threads_ = threads != 0 ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

StreamingExtractor::~StreamingExtractor() = default;

// Returns false in every case, so that a caller can record the reason and fail in one statement. A
// second call replaces the first reason.
bool StreamingExtractor::stop(std::string why) {
    why_ = std::move(why);
    return false;
}

bool StreamingExtractor::run() {
    FolderHandle::Space space;
    if (!staging_.freeSpace(&space))
        return stop("cannot tell the free disk space: " + FileError::last().text());
    roomLeft_ = space.bytes;
    MemberWriterPool writers(archive_, availability_, threads_);
    // The first problem wins: one found here, else the pool's.
    auto finish = [&](bool walked) {
        // finish() stands first in the condition so that the pool is finished even after a failed
        // walk. Its reason is taken only when walked is true; otherwise it would overwrite the one
        // already in why_.
        if (!writers.finish() && walked) return stop(writers.why());
        return walked;
    };
    for (;;) {
        StagedMember member;
        uint64_t dataEnd = 0;
        // A false result means the central directory or a problem, and done_ tells the two apart.
        if (!readLocalHeader(&member, &dataEnd)) return finish(done_);
        if (member.folder) {
            // A folder member with an empty path needs nothing made, but is still recorded in
            // staged_.
            if (!member.path.empty() && !makeFolders(member.path)) return finish(false);
        } else {
            // An archive need not list the folders its files lie in, so those above a file are
            // made here: for a/b/c.txt, a and a/b.
            const std::size_t slash = member.path.rfind('/');
            if (slash != std::string::npos && !makeFolders(member.path.substr(0, slash)))
                return finish(false);
            if (!haveRoomFor(member)) return finish(false);
            FileHandle file = staging_.openFile(member.path, FileHandle::Mode::CreateNew);
            if (!file.valid()) {
                stop("cannot create " + quoted(member.path) + ": " + FileError::last().text());
                return finish(false);
            }
            // The index is the one push_back() gives this member below, and the member is moved
            // only after add() has used it. finish() gets true because the walk has no reason of
            // its own here, which lets the pool's reason through.
            if (!writers.add(staged_.size(), member, std::move(file))) return finish(true);
        }
        staged_.push_back(std::move(member));
        offset_ = dataEnd;
    }
}

bool StreamingExtractor::readLocalHeader(StagedMember* member, uint64_t* dataEnd) {
    auto readExactly = [this](uint64_t at, void* out, std::size_t size) {
        // Asks for the end of the range before reading any of it. The loop below is needed because
        // one read may return fewer bytes than asked; an error or the end of the file makes n zero
        // or less.
        if (!availability_(at + size)) return false;
        auto* bytes = static_cast<char*>(out);
        while (size > 0) {
            const std::int64_t n = archive_.readAt(bytes, size, at);
            if (n <= 0) return false;
            bytes += n;
            at += static_cast<uint64_t>(n);
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    const std::string where = " at offset " + std::to_string(offset_);
    // The signature is read alone, so that the central directory is recognised before a whole
    // local header is asked for.
    unsigned char signature[4];
    if (!readExactly(offset_, signature, sizeof signature)) return stop("the archive ends" + where);
    if (le32(signature) == kCentralSignature) {
        done_ = true;
        return false;
    }
    if (le32(signature) != kLocalSignature) return stop("no member's local header" + where);
    unsigned char local[kLocalFixedSize];
    // Reads the signature again, so that the field positions below count from the header's start.
    if (!readExactly(offset_, local, sizeof local)) return stop("the archive ends" + where);
    ZipMemberRecord& record = member->record;
    record.flags = le16(local + 6);
    record.method = le16(local + 8);
    record.crc = le32(local + 14);
    record.compressedSize = le32(local + 18);
    record.uncompressedSize = le32(local + 22);
    record.localOffset = offset_;
    const uint16_t nameLength = le16(local + 26);
    const uint16_t extraLength = le16(local + 28);
    std::string name(nameLength, '\0');
    std::vector<unsigned char> extra(extraLength);
    if (!readExactly(offset_ + kLocalFixedSize, &name[0], name.size()) ||
        !readExactly(offset_ + kLocalFixedSize + nameLength, extra.data(), extra.size()))
        return stop("the archive ends" + where);
    member->name = name;
    const std::string what = "member " + quoted(name);
    if (record.flags & kDataDescriptorFlag) return stop(what + " records its sizes after its data");
    if (record.encrypted() || !record.supportedMethod())
        return stop(what + " is encrypted or uses another method");

    // A local zip64 record holds both sizes, uncompressed first.
    if (record.compressedSize == kPlaceholder32 || record.uncompressedSize == kPlaceholder32) {
        bool found = false;
        // Each extra record is a 2-byte id, a 2-byte length and that many bytes. For one at
        // position 0 with length 16, the sizes lie at 4 and 12 and the next record at 20. The
        // buffer's end is tested as well as the length, since the length field may claim more than
        // is there.
        for (std::size_t pos = 0; pos + 4 <= extra.size();) {
            const uint16_t id = le16(&extra[pos]);
            const std::size_t length = le16(&extra[pos + 2]);
            if (id == kZip64ExtraId && length >= 16 && pos + 4 + 16 <= extra.size()) {
                record.uncompressedSize = le64(&extra[pos + 4]);
                record.compressedSize = le64(&extra[pos + 12]);
                found = true;
                break;
            }
            pos += 4 + length;
        }
        if (!found) return stop(what + " has no readable zip64 sizes");
    }
    if (!isSafeMemberName(name)) return stop(what + " would land outside the folder");
    member->path = memberDiskPath(name);
    member->folder = name.back() == '/';
    if (member->path.empty() && !member->folder) return stop(what + " has no file name");
    if (isLauncherOwnedName(member->path)) return stop(what + " uses a name the launcher keeps for itself");
    *dataEnd = offset_ + kLocalFixedSize + nameLength + extraLength + record.compressedSize;
    return true;
}

// Makes path and the folders above it, outermost first: a, a/b, then a/b/c. folders_ remembers
// those made, so that many files in one folder ask the disk once. In the last round slash is npos
// and the prefix is the whole path.
bool StreamingExtractor::makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/');; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (folders_.count(prefix) == 0) {
            if (!staging_.makeFolder(prefix, 0700))
                return stop("cannot create folder " + quoted(prefix) + ": " + FileError::last().text());
            folders_.insert(prefix);
        }
        if (slash == std::string::npos) return true;
    }
}

// Keeps a running balance instead of asking the disk for each member. With 100 bytes left, a
// 60-byte member leaves 40; a 50-byte one after it causes a fresh look, and is refused only if
// that also finds too little.
bool StreamingExtractor::haveRoomFor(const StagedMember& member) {
    const uint64_t size = member.record.uncompressedSize;
    if (size > roomLeft_) {
        FolderHandle::Space space;
        if (!staging_.freeSpace(&space))
            return stop("cannot tell the free disk space: " + FileError::last().text());
        roomLeft_ = space.bytes;
        if (size > roomLeft_) return stop("not enough disk space for member " + quoted(member.name));
    }
    // Cannot wrap below zero: on both ways here size is at most roomLeft_.
    roomLeft_ -= size;
    return true;
}

}  // namespace engine::extension
