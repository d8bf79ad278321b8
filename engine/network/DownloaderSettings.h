#pragma once

#include <string>

namespace engine {
namespace network {

// How a downloader runs its transfers; passed by value at construction.
struct DownloaderSettings {
    int maxConcurrentTasks = 6;           // transfers running at once; 0: no limit
    int connectTimeoutSeconds = 45;       // 0 leaves libcurl's default
    std::string tempFileSuffix = ".tmp";  // appended to the target path to name the temporary file
};

}  // namespace network
}  // namespace engine
