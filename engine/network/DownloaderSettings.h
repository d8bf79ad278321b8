#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/network/BodyObserver.h"

namespace engine {
namespace network {

// How a downloader runs its transfers; passed by value at construction.
struct DownloaderSettings {
    int maxConcurrentTasks = 6;           // transfers running at once; 0: no limit
    int connectTimeoutSeconds = 45;       // 0 leaves libcurl's default
    std::string tempFileSuffix = ".tmp";  // appended to the target path to name the temporary file
    // Asked on the downloader's worker thread once the headers told the
    // length (-1 when they did not), before any byte of the body is fetched:
    // an empty answer lets the body come, any other text refuses it, and the
    // task fails with ErrorRefused and that text. bytesOnDisk: what the
    // temporary file holds and the transfer will continue from.
    std::function<std::string(const std::string& storagePath, int64_t expectedLength, int64_t bytesOnDisk)>
        admitBody;
    // Asked on the worker thread when the body of a file download is let
    // through (after admitBody), with the temporary file's name and how many
    // bytes of it the body continues from: a non-null observer watches this
    // attempt's body (BodyObserver); null leaves it unwatched.
    std::function<std::shared_ptr<BodyObserver>(const std::string& tempFileName, int64_t expectedLength,
                                                int64_t bytesOnDisk)>
        observeBody;

    // The most body bytes an in-memory download (Downloader::createDataTask)
    // takes; a longer body fails the task, so a server cannot make the
    // process hold whatever it sends. 0: no limit.
    int64_t maxDataBytes = 0;

    // The low-speed rule: once a request has been sent, a transfer whose
    // average rate over a whole window stays below the limit is given up
    // (the bytes on disk stay for the next attempt to resume from).
    //
    // 1 KiB/s: slower than that, a package of a few hundred megabytes would
    // take days, so such a transfer comes from a stalled or trickling
    // server, not from a poor but working link (even a weak mobile one
    // carries tens of KiB/s); a fresh connection is the better bet, and it
    // costs nothing since the next attempt resumes. The window is long
    // enough to ride out a short stall (a Wi-Fi hand-over, a retransmission)
    // and short enough that a user is not left watching a frozen bar.
    // Counted are all bytes the server sends, headers included, so a server
    // that trickles its headers is caught as well.
    int64_t lowSpeedLimitBytesPerSecond = 1024;  // 0: no low-speed rule
    int lowSpeedWindowMs = 10000;                // 0: no low-speed rule
};

}  // namespace network
}  // namespace engine
