#pragma once

#include <vector>

namespace engine {

class Ref;
class ReleasePool;

// Process-wide stack of release pools; the last pool is the current one. The first call to
// instance() creates the stack and its base pool "engine autorelease pool". Main thread only.
class ReleasePoolStack {
public:
    static constexpr const char* kBasePoolName = "engine autorelease pool";

    static ReleasePoolStack* instance();
    // Destroys every pool from the top down, then the stack. The application does this when it
    // is destroyed; a later instance() starts afresh.
    static void destroyInstance();

    ReleasePool* getCurrentPool() const;
    bool isObjectInPools(const Ref* object) const;
    std::size_t getPoolCount() const { return pools_.size(); }

    // Called by ReleasePool's constructor and destructor only.
    void push(ReleasePool* pool);
    void pop();

private:
    ReleasePoolStack();
    ~ReleasePoolStack();

    std::vector<ReleasePool*> pools_;
};

}  // namespace engine
