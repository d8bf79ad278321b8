#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/IDownloadTask.h"

namespace engine {
namespace network {

class DownloadTask;

// A download back end. The front end (Downloader) installs the two callables;
// the back end calls them on the main thread only.
class IDownloaderImpl {
public:
    // Copies received bytes of an in-memory task into a caller's buffer; only
    // in-memory tasks have one.
    using TransferDataToBuffer = std::function<int64_t(void* buffer, int64_t length)>;

    virtual ~IDownloaderImpl() = default;

    // Builds the back end's part of the task and starts it.
    virtual std::unique_ptr<IDownloadTask> createPlatformTask(
        const std::shared_ptr<const DownloadTask>& task) = 0;

    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected, TransferDataToBuffer& transferDataToBuffer)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal,
                       const std::string& errorText, std::vector<unsigned char>& data)>
        onTaskFinish;
};

}  // namespace network
}  // namespace engine
