/*
 * Moves the three strings into the task's const members and answers byte counts through
 * platformTask, which is still null for a task that was never handed on.
 */
#include "engine/network/DownloadTask.h"

#include <utility>

namespace engine {
namespace network {

DownloadTask::DownloadTask(std::string requestURL, std::string storagePath, std::string identifier)
    : identifier(std::move(identifier)),
      requestURL(std::move(requestURL)),
      storagePath(std::move(storagePath)) {}

DownloadTask::~DownloadTask() = default;

int64_t DownloadTask::bytesReceivedThisAttempt() const {
    return platformTask ? platformTask->bytesReceivedThisAttempt() : 0;
}

}  // namespace network
}  // namespace engine
