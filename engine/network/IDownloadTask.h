#pragma once

#include <cstdint>

namespace engine {
namespace network {

// The back end's part of a download task; owned by its DownloadTask.
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
    // See DownloadTask::bytesReceivedThisAttempt.
    virtual int64_t bytesReceivedThisAttempt() const { return 0; }
};

}  // namespace network
}  // namespace engine
