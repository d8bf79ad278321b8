#pragma once

#include <cstddef>
#include <utility>

namespace engine {

// An owning reference to a Ref-derived object: copying retains, destruction
// and reassignment release. Constructing from a raw pointer retains it;
// adopt() takes over a reference the caller already owns (the creation
// reference of `new`), so `RefPtr<T>::adopt(new T)` leaves the count at 1.
// Main thread only, like Ref itself.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* object) : object_(object) {
        if (object_ != nullptr) object_->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    RefPtr(RefPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    template <class U>
    RefPtr(const RefPtr<U>& other) : RefPtr(other.get()) {}
    ~RefPtr() { reset(); }

    static RefPtr adopt(T* object) {
        RefPtr ptr;
        ptr.object_ = object;
        return ptr;
    }

    RefPtr& operator=(const RefPtr& other) {
        RefPtr(other).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        RefPtr(std::move(other)).swap(*this);
        return *this;
    }
    RefPtr& operator=(T* object) {
        RefPtr(object).swap(*this);
        return *this;
    }

    void reset() {
        T* object = object_;
        object_ = nullptr;
        if (object != nullptr) object->release();
    }
    // Gives up ownership without releasing; the caller now owns one reference.
    T* detach() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    void swap(RefPtr& other) noexcept { std::swap(object_, other.object_); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const RefPtr& other) const { return object_ == other.object_; }
    bool operator!=(const RefPtr& other) const { return object_ != other.object_; }
    bool operator==(const T* other) const { return object_ == other; }
    bool operator!=(const T* other) const { return object_ != other; }

private:
    T* object_ = nullptr;
};

}  // namespace engine
