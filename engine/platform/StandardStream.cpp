#include "engine/platform/StandardStream.h"

#include <algorithm>

// What the stream does the same way on every system: the two streams, the
// count of dropped lines and the order in which text goes out. How a file
// is looked at and written lives in the system's own half.
namespace engine {

namespace {

std::uint64_t linesIn(const char* text, std::size_t length) {
    std::uint64_t lines = static_cast<std::uint64_t>(std::count(text, text + length, '\n'));
    if (length > 0 && text[length - 1] != '\n') ++lines;
    return lines;
}

}  // namespace

StandardStream& StandardStream::output() {
    // Never destroyed: threads may still log while the process exits.
    static StandardStream* stream = new StandardStream(1);
    return *stream;
}

StandardStream& StandardStream::error() {
    static StandardStream* stream = new StandardStream(2);
    return *stream;
}

StandardStream::StandardStream(int fd) : target_(fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    prepareLocked();
}

std::uint64_t StandardStream::droppedLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

void StandardStream::dropLocked(const char* text, std::size_t length) {
    const std::uint64_t lines = linesIn(text, length);
    dropped_ += lines;
    unannounced_ += lines;
}

void StandardStream::writeInOrderLocked(const char* text, std::size_t length) {
    if (!pending_.empty()) {
        pending_.erase(0, writeNowLocked(pending_.data(), pending_.size()));
        if (!pending_.empty()) {
            dropLocked(text, length);
            return;
        }
    }
    if (unannounced_ > 0) {
        std::string piece = "[" + std::to_string(unannounced_) + (unannounced_ == 1 ? " line" : " lines") +
                            " dropped here: not read in time]\n";
        piece.append(text, length);
        const std::size_t written = writeNowLocked(piece.data(), piece.size());
        if (written == 0) {
            dropLocked(text, length);
            return;
        }
        unannounced_ = 0;
        pending_ = piece.substr(written);
        return;
    }
    const std::size_t written = writeNowLocked(text, length);
    if (written == 0) {
        dropLocked(text, length);
        return;
    }
    pending_.assign(text + written, length - written);
}

}  // namespace engine
