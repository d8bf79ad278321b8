#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {
namespace network {

// Watches the body of one file download as it reaches the temporary file, so
// that work on the bytes (a digest, unpacking) can run while they arrive
// rather than after. Made by DownloaderSettings::observeBody when a body
// request starts; every call comes from the downloader's worker thread, in
// this order: onBytes and onStored as the body comes, then onEnd once.
// The calls are made under the task's lock: they must be quick and must not
// call back into the downloader.
class BodyObserver {
public:
    virtual ~BodyObserver() = default;

    // The next bytes of the body, in order, as they are handed to the file.
    virtual void onBytes(const char* data, std::size_t size) = 0;
    // The temporary file holds everything before fileOffset: it can be read
    // back from the file by anyone who opens it.
    virtual void onStored(int64_t fileOffset) = 0;
    // The transfer is over. complete: the whole body is in the file (and
    // stored); otherwise it failed or was abandoned, and what the file holds
    // is only the resume point of a later attempt.
    virtual void onEnd(bool complete) = 0;
};

}  // namespace network
}  // namespace engine
