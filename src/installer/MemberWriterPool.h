#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/FileHandle.h"
#include "src/installer/StagedMember.h"
#include "src/installer/ZipMemberStream.h"

namespace engine::extension {

// Inflates members into files already created for them, on a few threads of
// its own, so that unpacking during a download keeps up with a fast link:
// whoever walks the archive's headers queues each file and goes on to the
// next header. Each thread has its own member stream and buffers and reads
// the archive by position; a read may wait for its bytes (the availability
// function). The size and CRC-32 of every member are checked as it streams.
//
// The first failure (the earliest member of those that failed) is kept; the
// queue then takes nothing more and members not yet started are dropped.
// Every thread is joined by finish() or at destruction. Owned by one thread.
class MemberWriterPool {
public:
    // archive stays the caller's, open until finish() returns. threads: at
    // least one.
    MemberWriterPool(const engine::FileHandle& archive, ZipMemberStream::Availability availability,
                     unsigned threads);
    ~MemberWriterPool();
    MemberWriterPool(const MemberWriterPool&) = delete;
    MemberWriterPool& operator=(const MemberWriterPool&) = delete;

    // Queues member (index: its place in the archive) to be written into
    // file, which the pool closes. Waits while the queue is full. False,
    // with nothing queued, once a write has failed.
    bool add(std::size_t index, const StagedMember& member, engine::FileHandle file);
    // Waits until every queued member is written or dropped. True when all
    // were written; else why() names the first failure.
    bool finish();
    const std::string& why() const { return why_; }

private:
    struct Job {
        std::size_t index;
        StagedMember member;
        engine::FileHandle file;
    };
    void work();
    // False, with *why, when the member could not be written.
    bool write(Job& job, ZipMemberStream& stream, std::vector<char>& buffer, std::string* why);

    const engine::FileHandle& archive_;
    ZipMemberStream::Availability availability_;
    const std::size_t queueLimit_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    std::deque<Job> queue_;
    bool closed_ = false;
    bool failed_ = false;
    std::size_t failedIndex_ = 0;
    std::string why_;

    std::vector<std::thread> threads_;
};

}  // namespace engine::extension
