#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
constexpr std::size_t kInitialBuffer = 16384;
// Stdout receives the text in slices no larger than this.
constexpr std::size_t kSlice = 16384;
std::atomic<LogSink> gSink{nullptr};
}  // namespace

void setLogSink(LogSink sink) {
    gSink.store(sink);
}

void log(const char* format, ...) {
    // Room for the line feed and the terminator is kept beyond what the formatter may fill.
    std::size_t capacity = kInitialBuffer;
    char* buffer = nullptr;
    int length = 0;
    for (;;) {
        char* grown = static_cast<char*>(std::realloc(buffer, capacity));
        if (!grown) {
            std::free(buffer);
            return;
        }
        buffer = grown;
        va_list args;
        va_start(args, format);
        length = std::vsnprintf(buffer, capacity - 3, format, args);
        va_end(args);
        if (length < 0) {
            // Formatting failed outright: retry once larger, then give up without output.
            if (capacity > kInitialBuffer * 64) {
                std::free(buffer);
                return;
            }
            capacity *= 2;
            continue;
        }
        if (static_cast<std::size_t>(length) < capacity - 3) break;
        capacity = static_cast<std::size_t>(length) + 3 + 1;
    }
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    const std::size_t total = static_cast<std::size_t>(length) + 1;

    // UTF-8 goes out unchanged; slices keep single writes bounded like the debugger channel.
    for (std::size_t offset = 0; offset < total; offset += kSlice) {
        std::size_t n = total - offset < kSlice ? total - offset : kSlice;
        std::fwrite(buffer + offset, 1, n, stdout);
    }
    std::fflush(stdout);
    if (LogSink sink = gSink.load()) sink(buffer, total);
    std::free(buffer);
}

}  // namespace engine
