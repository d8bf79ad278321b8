#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

// Writes to a pipe on a thread of its own, so that the thread handing it
// text never waits for the reader. A Windows pipe cannot be written without
// waiting: its handle's blocking mode is shared with everyone holding it (the
// shell, the game started later), and the room left in its buffer cannot be
// asked from the writing end everywhere. The text waits in a bounded queue
// instead; what does not fit is refused, for the caller to count.
class PipeWriter {
public:
    static constexpr std::size_t kQueueLimit = 64 * 1024;

    // A writer on its own copy of pipe; null when the copy or the thread
    // cannot be made.
    static std::shared_ptr<PipeWriter> start(HANDLE pipe);

    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    // Queues as much of data as there is room for; the count taken (0 when
    // the queue is full or the reader went away).
    std::size_t offer(const char* data, std::size_t length);
    // The reader closed its end: nothing offered will ever arrive.
    bool gone() const;
    // Lets the thread end once it has written what is queued (or at once
    // when the pipe fails); the thread keeps this object alive until then.
    void stop();

private:
    explicit PipeWriter(HANDLE pipe) : pipe_(pipe) {}
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string queue_;
    bool stopping_ = false;
    bool gone_ = false;
    HANDLE pipe_;
};

}  // namespace engine
