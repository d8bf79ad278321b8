#include "engine/network/DownloadTask.h"

#include <utility>

namespace engine {
namespace network {

DownloadTask::DownloadTask(std::string requestURL, std::string storagePath, std::string identifier)
    : identifier(std::move(identifier)),
      requestURL(std::move(requestURL)),
      storagePath(std::move(storagePath)) {}

DownloadTask::~DownloadTask() = default;

}  // namespace network
}  // namespace engine
