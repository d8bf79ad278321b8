/*
 * Gives each line of engine log text a UTC stamp and appends it to the log file. The constructor
 * opens the file, writes the run's header line and only then registers the static receive() as the
 * engine's sink. From then on text from any thread goes through stamped() and, under gActiveMutex,
 * to append() of the object in gActive. The destructor takes the same mutex to unregister.
 */
#include "src/LauncherLog.h"

#include <cstdio>
#include <mutex>

#include "engine/base/Log.h"
#include "engine/platform/SpecialFolders.h"
#include "engine/platform/StandardStream.h"
#include "engine/platform/UtcTime.h"

namespace {

// The receiving object. Guarded by the mutex rather than an atomic so that a
// destructor cannot return while another thread is still inside append().
std::mutex gActiveMutex;
LauncherLog* gActive = nullptr;

}  // namespace

std::string LauncherLog::defaultPath() {
    std::string state = engine::userStateFolder();
#ifdef _WIN32
    // LocalAppData holds folders named as their programs are.
    return state.empty() ? std::string() : state + "Lornfell/launcher.log";
#else
    return state.empty() ? std::string() : state + "lornfell/launcher.log";
#endif
}

LauncherLog::LauncherLog(const std::string& path, const std::string& version, const std::string& folder,
                         std::size_t limit) {
    if (path.empty()) {
        engine::StandardStream::error().write("No log file: neither XDG_STATE_HOME nor HOME is set\n");
        failureReported_ = true;
    } else if (!file_.open(path, limit)) {
        engine::StandardStream::error().write(
            "No log file, logging to standard output only: " + file_.error() + "\n");
        failureReported_ = true;
    } else {
        // The folder's name is the user's: shown like any text from outside.
        const std::string text = "Lornfell launcher " + version + " in " + folder;
        const std::string header = engine::logLine(text.data(), text.size());
        // Written before the object is published in gActive, so no other thread can reach file_
        // yet and the header precedes this run's other lines.
        append(stamped(header.data(), header.size(), std::chrono::system_clock::now()));
    }
    std::lock_guard<std::mutex> lock(gActiveMutex);
    gActive = this;
    engine::setLogSink(&LauncherLog::receive);
}

LauncherLog::~LauncherLog() {
    std::lock_guard<std::mutex> lock(gActiveMutex);
    // An older object destroyed after a newer one took over leaves the newer one's registration in
    // place.
    if (gActive == this) {
        gActive = nullptr;
        engine::setLogSink(nullptr);
    }
}

void LauncherLog::receive(const char* text, std::size_t length) {
    // Stamped before the lock is taken, so lines from two threads can land slightly out of time
    // order.
    std::string line = stamped(text, length, std::chrono::system_clock::now());
    std::lock_guard<std::mutex> lock(gActiveMutex);
    if (gActive) gActive->append(line);
}

void LauncherLog::append(const std::string& text) {
    // After a failed write each later text is still tried; failureReported_ only silences the
    // repeated message.
    if (!file_.isOpen() || file_.write(text) || failureReported_) return;
    // Written straight to standard error: going through engine::log would come
    // back here.
    engine::StandardStream::error().write(
        "The log file stopped, logging to standard output only: " + file_.error() + "\n");
    failureReported_ = true;
}

std::string LauncherLog::timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto sinceEpoch = when.time_since_epoch();
    auto whole = duration_cast<seconds>(sinceEpoch);
    auto millis = duration_cast<milliseconds>(sinceEpoch - whole).count();
    // duration_cast truncates toward zero, so a time before 1970 leaves a negative remainder: -1.5
    // s gives -1 s and -500 ms, turned here into -2 s and 500 ms.
    if (millis < 0) {
        whole -= seconds(1);
        millis += 1000;
    }
    engine::UtcTime utc;
    engine::utcTime(static_cast<std::int64_t>(whole.count()), &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.year, utc.month, utc.day,
                  utc.hour, utc.minute, utc.second, static_cast<int>(millis));
    return text;
}

std::string LauncherLog::stamped(const char* text, std::size_t length,
                                 std::chrono::system_clock::time_point when) {
    const std::string prefix = timestamp(when) + ' ';
    std::string out;
    out.reserve(length + prefix.size() + 1);
    std::size_t start = 0;
    // "a\nb" gives two stamped lines and "a\n" just one, as start then equals length. An empty
    // line inside the text still gets its stamp; empty text gives nothing.
    while (start < length) {
        std::size_t end = start;
        while (end < length && text[end] != '\n') ++end;
        out += prefix;
        out.append(text + start, end - start);
        out += '\n';
        start = end + 1;
    }
    return out;
}
