#include "engine/base/Data.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine {

const Data Data::Null;

Data::Data(const Data& other) {
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data() {
    clear();
}

Data& Data::operator=(const Data& other) {
    if (this != &other) copy(other._bytes, other._size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        clear();
        std::swap(_bytes, other._bytes);
        std::swap(_size, other._size);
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
    std::memcpy(fresh, bytes, size);
    fastSet(fresh, size);
}

void Data::fastSet(uint8_t* bytes, std::size_t size) {
    if (bytes != _bytes) std::free(_bytes);
    _bytes = bytes;
    _size = bytes ? size : 0;
}

bool Data::resize(std::size_t size) {
    if (size == 0) {
        clear();
        return true;
    }
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(_bytes, size));
    if (!grown) return false;
    if (size > _size) std::memset(grown + _size, 0, size - _size);
    _bytes = grown;
    _size = size;
    return true;
}

void Data::clear() {
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

uint8_t* Data::takeBuffer(std::size_t* size) {
    uint8_t* bytes = _bytes;
    if (size) *size = _size;
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

bool Data::operator==(const Data& other) const {
    if (_size != other._size) return false;
    return _size == 0 || std::memcmp(_bytes, other._bytes, _size) == 0;
}

}  // namespace engine
