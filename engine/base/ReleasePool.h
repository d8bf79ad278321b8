#pragma once

#include <string>
#include <vector>

namespace engine {

class Ref;

// Holds one reference per autorelease() call and gives them all back in clear(). A pool pushes
// itself onto the ReleasePoolStack when constructed and pops itself when destroyed, so pools
// must be created and destroyed in stack order.
class ReleasePool {
public:
    explicit ReleasePool(std::string name);
    ~ReleasePool();

    ReleasePool(const ReleasePool&) = delete;
    ReleasePool& operator=(const ReleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every held reference in the order they were added. Objects autoreleased while
    // this runs land in the (then empty) pool and wait for the next clear.
    void clear();
    bool contains(const Ref* object) const;
    std::size_t size() const { return objects_.size(); }
    const std::string& getName() const { return name_; }

private:
    std::vector<Ref*> objects_;
    std::string name_;
};

}  // namespace engine
