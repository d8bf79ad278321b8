#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/platform/NativeHandle.h"

namespace engine {

// Standard output or standard error, written so that neither can stop the
// process: a reader that went away costs the text, never the process
// (SIGPIPE is ignored), and a reader that does not keep up costs lines,
// never a blocked thread. Whatever cannot be written at once is dropped and
// counted in lines; the next text that fits is preceded by a notice of how
// many lines went missing. A text the reader took only part of is finished
// before anything else is written, so no line is torn.
//
// Thread-safe: each write() is one piece, never interleaved with another
// thread's, and returns without waiting for the reader.
class StandardStream {
public:
    // The process's standard output and standard error.
    static StandardStream& output();
    static StandardStream& error();

    // At the start of the process, before other threads: ignores SIGPIPE
    // for the whole process and makes output() the engine log's writer.
    // Programs started later get SIGPIPE back (ChildProcess resets every
    // signal).
    static void install();

    // Writes through descriptor fd, which stays the caller's. A pipe is
    // written through a descriptor of its own that does not wait, so other
    // writers to fd (programs started later, the C stream) keep theirs
    // as it was. When fd is made to name another file (dup2), the stream
    // follows at its next write.
    explicit StandardStream(int fd);
    ~StandardStream();
    StandardStream(const StandardStream&) = delete;
    StandardStream& operator=(const StandardStream&) = delete;

    void write(const char* text, std::size_t length);
    void write(const std::string& text) { write(text.data(), text.size()); }

    // Lines dropped since the stream was made.
    std::uint64_t droppedLines() const;

private:
    enum class Kind {
        // Regular files: writes never wait on a reader.
        File,
        // A pipe through a non-blocking descriptor of our own.
        OwnPipe,
        Socket,
        // Terminals and other devices: written only when poll says so.
        Polled,
        // The reader went away, or there was never a descriptor.
        Gone,
    };

    // Looks at what fd names now and picks the way to write to it.
    void prepareLocked();
    // Bytes of data[0, length) written now, without waiting.
    std::size_t writeNowLocked(const char* data, std::size_t length);
    void dropLocked(const char* text, std::size_t length);
    // What every system does once the stream is prepared: finishes a text
    // the reader took only part of, announces dropped lines, and writes or
    // drops this text whole.
    void writeInOrderLocked(const char* text, std::size_t length);

    mutable std::mutex mutex_;
    const int target_;
    // The file target_ named when the stream was prepared.
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    NativeHandle handle_;
    bool ownDescriptor_ = false;
    Kind kind_ = Kind::Gone;
    // The end of a text the reader took only part of.
    std::string pending_;
    std::uint64_t dropped_ = 0;
    std::uint64_t unannounced_ = 0;
};

}  // namespace engine
