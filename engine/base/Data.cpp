/*
 * Manages a malloc'd buffer and its size, with copy, move and release built on a few primitives.
 * Copies go through copy(), which installs its new block with fastSet(), while clear() frees the
 * buffer for the destructor and for move assignment.
 */
#include "engine/base/Data.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

const Data Data::Null;

Data::Data(const Data& other) {
    copy(other.bytes_, other.size_);
}

Data::Data(Data&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
    other.bytes_ = nullptr;
    other.size_ = 0;
}

Data::~Data() {
    clear();
}

Data& Data::operator=(const Data& other) {
    if (this != &other) copy(other.bytes_, other.size_);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        clear();
        // After clear() this side is empty, so the swaps leave the source null.
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
    }
    return *this;
}

void Data::copy(const uint8_t* bytes, std::size_t size) {
    if (!bytes || size == 0) {
        clear();
        return;
    }
    uint8_t* fresh = static_cast<uint8_t*>(std::malloc(size));
    if (!fresh) {
        clear();
        return;
    }
    // The old buffer is still alive here, so bytes may point into it.
    std::memcpy(fresh, bytes, size);
    fastSet(fresh, size);
}

void Data::fastSet(uint8_t* bytes, std::size_t size) {
    // Handing in the buffer already held only changes the size; freeing it would leave bytes_
    // dangling.
    if (bytes != bytes_) std::free(bytes_);
    bytes_ = bytes;
    size_ = bytes ? size : 0;
}

bool Data::resize(std::size_t size) {
    if (size == 0) {
        clear();
        return true;
    }
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(bytes_, size));
    if (!grown) return false;
    // realloc leaves added bytes undefined: growing from 4 to 10 zeroes 6 bytes from offset 4.
    if (size > size_) std::memset(grown + size_, 0, size - size_);
    bytes_ = grown;
    size_ = size;
    return true;
}

void Data::clear() {
    std::free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

uint8_t* Data::takeBuffer(std::size_t* size) {
    uint8_t* bytes = bytes_;
    if (size) *size = size_;
    bytes_ = nullptr;
    size_ = 0;
    return bytes;
}

bool Data::operator==(const Data& other) const {
    if (size_ != other.size_) return false;
    return size_ == 0 || std::memcmp(bytes_, other.bytes_, size_) == 0;
}

}  // namespace engine
