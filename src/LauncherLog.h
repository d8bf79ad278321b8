#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "engine/platform/LogFile.h"

// The launcher's log file: while an object of this class lives, every
// engine::log line also goes to the file, each line prefixed with its UTC time
// stamp in ISO 8601 with milliseconds ("2026-12-15T12:00:00.123Z "). Standard
// output is unchanged. The file is appended to, starts each run with the
// launcher's version and folder, and rotates at 1 MiB with one previous file
// kept (engine::LogFile).
//
// When the file cannot be opened or written, the launcher runs on without it
// and says so once on standard error. Only one object is the receiver at a
// time: the latest one constructed.
class LauncherLog {
public:
    // "<state folder>/lornfell/launcher.log", $XDG_STATE_HOME or
    // ~/.local/state; empty when neither is known.
    static std::string defaultPath();

    LauncherLog(const std::string& path, const std::string& version, const std::string& folder,
                std::size_t limit = engine::LogFile::kDefaultLimit);
    // Stops receiving; waits for a line being written on another thread.
    ~LauncherLog();
    LauncherLog(const LauncherLog&) = delete;
    LauncherLog& operator=(const LauncherLog&) = delete;

    bool isOpen() const { return file_.isOpen(); }

    // "YYYY-MM-DDTHH:MM:SS.mmmZ".
    static std::string timestamp(std::chrono::system_clock::time_point when);
    // The text with the time stamp and a space in front of every line; a
    // missing final line feed is added.
    static std::string stamped(const char* text, std::size_t length,
                               std::chrono::system_clock::time_point when);

private:
    static void receive(const char* text, std::size_t length);
    void append(const std::string& text);

    engine::LogFile file_;
    bool failureReported_ = false;
};
