#pragma once

#include <cstddef>

namespace engine {

// Engine diagnostics: printf-style, a line feed appended, written to standard output and
// flushed. Callable from any thread without a lock; lines from different threads may
// interleave.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Optional extra receiver of every log line (text includes the trailing line feed). Called on
// the logging thread, so it must be thread-safe. Pass nullptr to remove it.
using LogSink = void (*)(const char* text, std::size_t length);
void setLogSink(LogSink sink);

}  // namespace engine
