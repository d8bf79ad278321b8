/*
 * Keeps one last error per thread, so a failure on one thread never overwrites what another reads.
 */
#include "engine/platform/FileError.h"

namespace engine {

namespace {

thread_local FileError lastError;

}  // namespace

FileError FileError::last() {
    return lastError;
}

void FileError::setLast(const FileError& error) {
    lastError = error;
}

bool FileError::fail(int code) {
    lastError = fromSystem(code);
    return false;
}

}  // namespace engine
