#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
};

}  // namespace network
}  // namespace engine
