/*
 * Moves text from callers to a pipe through a queue guarded by mutex_. offer() appends and wakes
 * the detached thread, and run() takes the whole queue and writes it with the lock released. A
 * failed write sets gone_, a stop() sets stopping_, and either makes offer() take nothing more.
 */
#include "engine/platform/win32/PipeWriter.h"

#include <algorithm>
#include <thread>

namespace engine {

std::shared_ptr<PipeWriter> PipeWriter::start(HANDLE pipe) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), pipe, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    // The writer owns the copied handle from here, so a thread that fails to start still gets it
    // closed by the destructor.
    std::shared_ptr<PipeWriter> writer(new PipeWriter(copy));
    try {
        std::thread([writer] { writer->run(); }).detach();
    } catch (...) {
        return nullptr;
    }
    return writer;
}

PipeWriter::~PipeWriter() {
    CloseHandle(pipe_);
}

std::size_t PipeWriter::offer(const char* data, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_ || stopping_) return 0;
    // The queue never exceeds kQueueLimit, so the subtraction cannot wrap. With 60000 of 65536
    // bytes queued, an offer of 10000 takes 5536.
    const std::size_t taken = std::min(length, kQueueLimit - queue_.size());
    if (taken == 0) return 0;
    queue_.append(data, taken);
    wake_.notify_one();
    return taken;
}

bool PipeWriter::gone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

void PipeWriter::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
}

void PipeWriter::run() {
    std::string piece;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            if (queue_.empty()) return;  // stopping with nothing left
            // The swap empties the queue, so another full kQueueLimit can gather while this piece
            // is written.
            piece.swap(queue_);
            queue_.clear();
        }
        std::size_t done = 0;
        while (done < piece.size()) {
            DWORD written = 0;
            const DWORD size = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 0x40000000u));
            if (!WriteFile(pipe_, piece.data() + done, size, &written, nullptr) || written == 0) {
                // The reader closed its end (or the pipe broke): nothing
                // queued will arrive.
                std::lock_guard<std::mutex> lock(mutex_);
                gone_ = true;
                queue_.clear();
                return;
            }
            done += written;
        }
        piece.clear();
    }
}

}  // namespace engine
