#pragma once

namespace engine {
namespace network {

// The back end's part of a download task; owned by its DownloadTask.
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

}  // namespace network
}  // namespace engine
