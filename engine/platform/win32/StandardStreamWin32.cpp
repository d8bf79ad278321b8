// Win32: a program of the window subsystem may have no standard output or
// error at all; when it has one, it is written without ever waiting for the
// reader. A pipe is written by a thread of its own (win32/PipeWriter) from a
// bounded queue, so a reader that does not keep up costs lines, never a
// blocked thread; the handle itself, which the shell and the game share,
// keeps its blocking mode. Files and consoles take what they are given.
// There is no SIGPIPE to ignore: a pipe whose reader went away reports it on
// the write.
#include <io.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/platform/StandardStream.h"
#include "engine/platform/win32/HandleOf.h"
#include "engine/platform/win32/PipeWriter.h"

namespace engine {

namespace {

void writeLogOutput(const char* text, std::size_t length) {
    StandardStream::output().write(text, length);
}

// The handle fd stands for now: the process's standard handles for 0 to 2
// (SetStdHandle may change them), the C runtime's for any other.
HANDLE currentHandle(int fd) {
    switch (fd) {
        case 0:
            return GetStdHandle(STD_INPUT_HANDLE);
        case 1:
            return GetStdHandle(STD_OUTPUT_HANDLE);
        case 2:
            return GetStdHandle(STD_ERROR_HANDLE);
        default:
            return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    }
}

bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The writer of each stream that writes to a pipe. Kept here rather than in
// the stream, whose members are the same on every system.
std::mutex writersMutex;
std::unordered_map<const StandardStream*, std::shared_ptr<PipeWriter>> writers;

std::shared_ptr<PipeWriter> writerOf(const StandardStream* stream) {
    std::lock_guard<std::mutex> lock(writersMutex);
    const auto found = writers.find(stream);
    return found == writers.end() ? nullptr : found->second;
}

// Puts writer in place for stream (none for null), stopping the one before.
void replaceWriter(const StandardStream* stream, std::shared_ptr<PipeWriter> writer) {
    std::shared_ptr<PipeWriter> old;
    {
        std::lock_guard<std::mutex> lock(writersMutex);
        auto& slot = writers[stream];
        old = std::move(slot);
        slot = std::move(writer);
        if (!slot) writers.erase(stream);
    }
    if (old) old->stop();
}

}  // namespace

void StandardStream::install() {
    output();
    error();
    setLogOutput(&writeLogOutput);
}

void StandardStream::prepareLocked() {
    // The handle's value tells a redirected stream from the one prepared.
    const HANDLE handle = currentHandle(target_);
    device_ = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    inode_ = 0;
    replaceWriter(this, nullptr);
    handle_ = NativeHandle();
    kind_ = Kind::Gone;
    pending_.clear();
    if (!usable(handle)) return;  // no handle: nothing is written
    handle_ = nativeOf(handle);
    std::shared_ptr<PipeWriter> writer;
    switch (GetFileType(handle)) {
        case FILE_TYPE_DISK:
            kind_ = Kind::File;
            break;
        case FILE_TYPE_PIPE:
            writer = PipeWriter::start(handle);
            kind_ = writer ? Kind::OwnPipe : Kind::Gone;
            break;
        case FILE_TYPE_CHAR:
            kind_ = Kind::Polled;
            break;
        default:
            kind_ = Kind::Gone;
            break;
    }
    if (writer) replaceWriter(this, std::move(writer));
}

StandardStream::~StandardStream() {
    replaceWriter(this, nullptr);
}

std::size_t StandardStream::writeNowLocked(const char* data, std::size_t length) {
    if (kind_ == Kind::OwnPipe) {
        const std::shared_ptr<PipeWriter> writer = writerOf(this);
        if (!writer || writer->gone()) {
            kind_ = Kind::Gone;
            return 0;
        }
        return writer->offer(data, length);
    }
    std::size_t done = 0;
    while (done < length && kind_ != Kind::Gone) {
        const std::size_t piece = std::min<std::size_t>(length - done, 0x40000000u);
        DWORD written = 0;
        if (WriteFile(handleOf(handle_), data + done, static_cast<DWORD>(piece), &written, nullptr) &&
            written > 0) {
            done += written;
            continue;
        }
        if (GetLastError() == ERROR_INVALID_HANDLE) kind_ = Kind::Gone;
        break;  // an error that costs this text
    }
    return done;
}

void StandardStream::write(const char* text, std::size_t length) {
    if (length == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(currentHandle(target_))) != device_)
        prepareLocked();
    // A window program started without standard handles has nobody to miss
    // the text: nothing is counted as dropped.
    if (!handle_.valid()) return;
    writeInOrderLocked(text, length);
}

}  // namespace engine
