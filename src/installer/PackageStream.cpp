#include "src/installer/PackageStream.h"

#include <utility>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/FileError.h"
#include "src/installer/PackageInstaller.h"
#include "src/installer/StreamingExtractor.h"

namespace engine::extension {

namespace {

// Reads of what a resumed attempt already has on disk.
constexpr std::size_t kHashBlockSize = 1 << 20;

}  // namespace

std::shared_ptr<PackageStream> PackageStream::start(const std::string& folder,
                                                    const std::string& tempFileName, int64_t bytesOnDisk) {
    engine::FileHandle file = engine::FileHandle::open(tempFileName, engine::FileHandle::Mode::Read);
    if (!file.valid()) return nullptr;
    engine::FileStatus info;
    if (!file.status(&info) || !info.isFile()) return nullptr;
    std::shared_ptr<PackageStream> stream(new PackageStream(folder, std::move(file), bytesOnDisk));
    stream->result_.device = info.device;
    stream->result_.inode = info.inode;

    // The digest covers the whole file, so a resumed attempt starts with
    // the part an earlier one left.
    std::vector<char> block(kHashBlockSize);
    for (uint64_t at = 0; at < static_cast<uint64_t>(bytesOnDisk);) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<uint64_t>(block.size(), static_cast<uint64_t>(bytesOnDisk) - at));
        const std::int64_t n = stream->file_.readAt(block.data(), want, at);
        if (n <= 0 || !stream->digest_.add(block.data(), static_cast<std::size_t>(n))) return nullptr;
        at += static_cast<uint64_t>(n);
    }

    std::string why;
    stream->staging_ = PackageInstaller(folder).freshStaging(&why);
    if (!stream->staging_.valid()) {
        stream->result_.unstagedReason = why;
        stream->file_ = engine::FileHandle();
        return stream;
    }
    stream->thread_ = std::thread([raw = stream.get()] { raw->extract(); });
    return stream;
}

PackageStream::PackageStream(const std::string& folder, engine::FileHandle file, int64_t bytesOnDisk)
    : folder_(folder), file_(std::move(file)), stored_(bytesOnDisk) {}

PackageStream::~PackageStream() {
    stop();
}

void PackageStream::onBytes(const char* data, std::size_t size) {
    digest_.add(data, size);
}

void PackageStream::onStored(int64_t fileOffset) {
    std::lock_guard<std::mutex> lock(mutex_);
    stored_ = fileOffset;
    changed_.notify_all();
}

void PackageStream::onEnd(bool complete) {
    std::optional<Sha256Digest> digest;
    if (complete) digest = digest_.finish();
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    ended_ = true;
    complete_ = complete;
    result_.digest = digest;
    result_.size = digest_.size();
    changed_.notify_all();
}

bool PackageStream::await(uint64_t end) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || ended_ || static_cast<uint64_t>(stored_) >= end; });
    return !stopped_ && static_cast<uint64_t>(stored_) >= end;
}

void PackageStream::extract() {
    StreamingExtractor extractor(file_, staging_.native(), [this](uint64_t end) { return await(end); });
    const bool staged = extractor.run();
    // Nothing reads or writes through them any more; open, they would keep
    // the staging folder and the archive from going away on some systems.
    file_ = engine::FileHandle();
    staging_ = engine::FolderHandle();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || ended_; });
    if (stopped_) {
        // Given up for a new attempt or a closing launcher: the next attempt
        // or the next start's recovery clears the staging.
        result_.unstagedReason = "the extraction during the download was stopped";
        return;
    }
    if (!complete_) {
        // The attempt ended short: its half-made staging would only hold disk
        // space that the next attempt's space check counts.
        result_.unstagedReason = "the download ended before the package was complete";
        lock.unlock();
        std::string error;
        if (!PackageInstaller(folder_).clearStaging(&error))
            engine::log("Package: the staging of the cut download stays until the next attempt: %s",
                        error.c_str());
        return;
    }
    if (staged) {
        result_.staged = true;
        result_.members = extractor.staged();
    } else {
        result_.unstagedReason = extractor.why();
    }
}

void PackageStream::join() {
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

StreamedPackage PackageStream::finish() {
    join();
    std::lock_guard<std::mutex> lock(mutex_);
    return result_;
}

void PackageStream::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    join();
}

}  // namespace engine::extension
