#pragma once

#include <cstddef>
#include <string>

// The formats log() checks against are those of the printf it calls: on
// MinGW that is the C99 one (%zu and the like), which GCC names gnu_printf
// there; its plain "printf" means the older Microsoft runtime's.
#if defined(__MINGW32__)
#define LORNFELL_LOG_FORMAT gnu_printf
#else
#define LORNFELL_LOG_FORMAT printf
#endif

namespace engine {

// Engine diagnostics: printf-style, one line each. The formatted text goes
// through logLine() (one final line feed dropped, control characters shown
// as escapes, a line feed appended), then to the log output (standard output
// unless setLogOutput chose another writer) and to the sink. Callable from
// any thread without a lock; lines from different threads may interleave.
void log(const char* format, ...) __attribute__((format(LORNFELL_LOG_FORMAT, 1, 2)));

// The text as one log line: a final line feed is dropped, every control
// character but the tab (below 0x20, and 0x7f) and every byte that is not
// part of well-formed UTF-8 becomes a visible escape (\n, \r, else \xNN),
// and a line feed is appended. Well-formed UTF-8 stays as it is. Texts from
// outside (names in a package, a server's reply) therefore never start a
// line of their own in a log, nor steer the terminal that shows it.
std::string logLine(const char* text, std::size_t length);

// Optional extra receiver of every log line (text includes the trailing line feed). Called on
// the logging thread, so it must be thread-safe. Pass nullptr to remove it.
using LogSink = void (*)(const char* text, std::size_t length);
void setLogSink(LogSink sink);

// Where log lines are written instead of standard output's C stream (the
// platform's non-blocking standard output, say). Called on the logging
// thread, so it must be thread-safe and must not log. nullptr restores the
// C stream.
using LogOutput = void (*)(const char* text, std::size_t length);
void setLogOutput(LogOutput output);

}  // namespace engine
