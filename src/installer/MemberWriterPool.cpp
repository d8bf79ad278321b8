/*
 * Passes jobs from one producer to worker threads through a bounded queue guarded by one mutex.
 * add() waits for room, work() takes jobs and streams each member into its file, and finish()
 * closes the queue and joins the threads. A single condition variable signals room, work, closing
 * and failure alike, so its changes are announced to all waiters. Once failed_ is set, the
 * producer and the workers stop at their next check of it.
 */
#include "src/installer/MemberWriterPool.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "engine/platform/FileError.h"
#include "src/installer/ReasonText.h"

namespace engine::extension {

namespace {

using engine::FileError;

// The same strides as the full extraction, per thread.
constexpr std::size_t kTransferBufferSize = 256 * 1024;

}  // namespace

// The queue holds two waiting jobs per thread, so 4 threads allow 8; a count of 0 is treated as 1.
MemberWriterPool::MemberWriterPool(const engine::FileHandle& archive,
                                   ZipMemberStream::Availability availability, unsigned threads)
    : archive_(archive), availability_(std::move(availability)), queueLimit_(2 * std::max(threads, 1u)) {
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The threads already running take its share.
            if (!threads_.empty()) break;
            // With no thread at all nobody would empty the queue, and add() would wait forever
            // once it was full.
            throw;
        }
    }
}

MemberWriterPool::~MemberWriterPool() {
    // Harmless after an explicit finish(), which leaves threads_ empty.
    finish();
}

bool MemberWriterPool::add(std::size_t index, const StagedMember& member, engine::FileHandle file) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || queue_.size() < queueLimit_; });
    if (failed_) return false;
    queue_.push_back(Job{index, member, std::move(file)});
    changed_.notify_all();
    return true;
}

bool MemberWriterPool::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Joined without the lock, because the workers need the mutex to take their remaining jobs and
    // leave.
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

void MemberWriterPool::work() {
    ZipMemberStream stream(archive_, kTransferBufferSize);
    stream.awaitBytesWith(availability_);
    std::vector<char> buffer(kTransferBufferSize);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || failed_ || !queue_.empty(); });
            // Closing alone does not stop a worker: it goes on until the queue is empty. A failure
            // stops it at once.
            if (failed_ || queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        std::string why;
        bool written;
        // An exception leaving a thread's function would end the process, so it becomes an
        // ordinary failure.
        try {
            written = write(job, stream, buffer, &why);
        } catch (const std::exception& e) {
            why = "member " + quoted(job.member.name) + ": " + e.what();
            written = false;
        }
        if (!written) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Workers fail in no fixed order: if member 9 fails and then member 4, the reason for
            // 4 replaces that for 9.
            if (!failed_ || job.index < failedIndex_) {
                failedIndex_ = job.index;
                why_ = std::move(why);
            }
            failed_ = true;
            queue_.clear();
            // Wakes an add() waiting for room, which then returns false, and idle workers, which
            // then exit.
            changed_.notify_all();
        }
    }
}

bool MemberWriterPool::write(Job& job, ZipMemberStream& stream, std::vector<char>& buffer, std::string* why) {
    const StagedMember& member = job.member;
    const std::string what = "member " + quoted(member.name);
    if (!stream.open(member.record)) {
        *why = what + ": " + stream.error();
        return false;
    }
    for (;;) {
        const long n = stream.read(buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            *why = what + ": " + stream.error();
            return false;
        }
        if (!job.file.write(buffer.data(), static_cast<std::size_t>(n))) {
            *why = "cannot write " + quoted(member.path) + ": " + FileError::last().text();
            return false;
        }
        // Another member failed: nothing of this one will be used.
        std::lock_guard<std::mutex> lock(mutex_);
        // Returning true avoids recording a second failure for a file left incomplete; finish()
        // still returns false because failed_ stays set.
        if (failed_) return true;
    }
    // Closed explicitly, so that an error reported only on closing fails the member.
    if (!job.file.close()) {
        *why = "cannot write " + quoted(member.path) + ": " + FileError::last().text();
        return false;
    }
    return true;
}

}  // namespace engine::extension
