#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// An owned byte buffer (malloc'd). Copying copies the bytes; moving hands the buffer over.
// A Data without bytes is null; it never holds a buffer of zero bytes.
class Data {
public:
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    // Copies size bytes from bytes (nothing to copy: the Data becomes null).
    void copy(const uint8_t* bytes, std::size_t size);
    // Takes ownership of a buffer obtained from malloc; the previous buffer is freed.
    void fastSet(uint8_t* bytes, std::size_t size);
    // Grows (new bytes are zero) or shrinks the buffer; false when memory runs out, in which
    // case the contents are unchanged.
    bool resize(std::size_t size);
    // Frees the buffer.
    void clear();
    // Hands the buffer (to be freed with free) and its size to the caller; the Data becomes null.
    uint8_t* takeBuffer(std::size_t* size = nullptr);

    uint8_t* getBytes() { return bytes_; }
    const uint8_t* getBytes() const { return bytes_; }
    std::size_t getSize() const { return size_; }
    bool isNull() const { return bytes_ == nullptr || size_ == 0; }

    bool operator==(const Data& other) const;
    bool operator!=(const Data& other) const { return !(*this == other); }

private:
    uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace engine
