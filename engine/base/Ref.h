#pragma once

#include <cstdint>

namespace engine {

// Base of every reference-counted engine object. The count starts at 1 (the creator's
// reference); release() destroys the object when the count reaches 0; autorelease() hands one
// reference to the current release pool, which gives it back at the end of the frame.
// Counts are plain integers: retain, release and autorelease are main-thread operations.
//
// Thread rule: an object may be constructed on a worker thread (a decoded image, a download
// task), but it then belongs to that thread alone until it is handed to the main thread
// (through the scheduler's main-thread queue or a result queue under a mutex). Only after the
// hand-over may anyone retain, release or autorelease it. Hold owned references in RefPtr.
class Ref {
public:
    virtual ~Ref();

    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    // Each call hands the current pool one more reference to give back.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return referenceCount_; }
    // Process-wide construction number; the first object ever constructed gets 1.
    unsigned int getSerialNumber() const { return serialNumber_; }

protected:
    Ref();

private:
    unsigned int referenceCount_;
    unsigned int serialNumber_;
};

// Releases and clears a Ref pointer when it is set.
template <class T>
inline void safeRelease(T*& ref) {
    if (ref) {
        ref->release();
        ref = nullptr;
    }
}

}  // namespace engine
