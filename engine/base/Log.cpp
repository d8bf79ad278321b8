/*
 * Formats a message into a heap buffer that grows until the text fits, cleans it up with
 * logLine(), then hands the line to the chosen output or stdout and after that to the sink. The
 * two receivers are atomic pointers, so they can be replaced while other threads are logging.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/base/Utf8.h"

namespace engine {

namespace {
constexpr std::size_t kInitialBuffer = 16384;
std::atomic<LogSink> gSink{nullptr};
std::atomic<LogOutput> gOutput{nullptr};

void appendEscape(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    switch (byte) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            out += "\\x";
            // High half first, so byte 0x1b is written as \x1b.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
    }
}

}  // namespace

void setLogSink(LogSink sink) {
    gSink.store(sink);
}

void setLogOutput(LogOutput output) {
    gOutput.store(output);
}

std::string logLine(const char* text, std::size_t length) {
    // Only one line feed is dropped; an earlier one, as in a text ending in two, is escaped below.
    if (length > 0 && text[length - 1] == '\n') --length;
    std::string line;
    line.reserve(length + 1);
    for (std::size_t i = 0; i < length;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A tab is kept: it cannot start a line, and the engine's own lines
        // use it to separate fields.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            appendEscape(line, byte);
            ++i;
        } else if (byte < 0x80) {
            line += static_cast<char>(byte);
            ++i;
        } else if (std::size_t used = utf8SequenceLength(text + i, length - i)) {
            line.append(text + i, used);
            i += used;
        } else {
            // Only this byte is escaped and scanning resumes at the next, so a bad lead byte does
            // not swallow the valid text after it.
            appendEscape(line, byte);
            ++i;
        }
    }
    line += '\n';
    return line;
}

void log(const char* format, ...) {
    // Room for the terminator is kept beyond what the formatter may fill.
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
        // vsnprintf uses up the argument list, so each attempt starts a new one.
        va_start(args, format);
        length = std::vsnprintf(buffer, capacity - 1, format, args);
        va_end(args);
        if (length < 0) {
            // Formatting failed outright: retry once larger, then give up without output.
            if (capacity > kInitialBuffer * 64) {
                std::free(buffer);
                return;
            }
            // With repeated failures the capacity doubles from 16384 to 2097152, the first value
            // past the limit, and a failure there ends the call.
            capacity *= 2;
            continue;
        }
        if (static_cast<std::size_t>(length) < capacity - 1) break;
        // The result is the full length needed without the terminator: 20000 characters give a
        // capacity of 20002, and the next pass succeeds because 20000 is below 20001.
        capacity = static_cast<std::size_t>(length) + 1 + 1;
    }
    const std::string line = logLine(buffer, static_cast<std::size_t>(length));
    std::free(buffer);

    // The pointer is loaded once, so a concurrent reset cannot make it null between the test and
    // the call.
    if (LogOutput output = gOutput.load()) {
        output(line.data(), line.size());
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (LogSink sink = gSink.load()) sink(line.data(), line.size());
}

}  // namespace engine
