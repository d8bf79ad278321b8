#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/network/IDownloadTask.h"

namespace engine {
namespace network {

// One download: what to fetch, where to put it, and the back end's transfer
// state. Shared: the creator holds one reference, the downloader's queues hold
// others while the transfer runs. The three strings never change after
// construction, so any thread may read them.
class DownloadTask {
public:
    // Error codes handed to the downloader's errorHandler; 0 is success.
    static constexpr int ErrorNone = 0;
    static constexpr int ErrorInvalidRequest =
        -1;                                        // empty URL or storage path, storage path without a folder
    static constexpr int ErrorFileOperation = -2;  // temporary or target file could not be used
    static constexpr int ErrorTransfer = -3;       // libcurl or HTTP failure
    static constexpr int ErrorRefused = -4;        // the settings' admitBody refused the body

    DownloadTask() = default;
    DownloadTask(std::string requestURL, std::string storagePath, std::string identifier);
    virtual ~DownloadTask();

    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    const std::string identifier;
    const std::string requestURL;
    const std::string storagePath;  // empty for an in-memory download

    // Body bytes this task has received so far, not counting the bytes of an
    // earlier attempt it resumed from: whether this attempt got anywhere.
    // Any handler may read it; 0 for a request rejected at creation.
    int64_t bytesReceivedThisAttempt() const;

    // Set once by the downloader right after construction, before anyone else sees the task.
    std::unique_ptr<IDownloadTask> platformTask;
};

}  // namespace network
}  // namespace engine
