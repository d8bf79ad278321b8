#pragma once

#include <vector>

namespace engine {

class RenderCommand;

// One frame's commands of one queue, in five lists drawn in this order.
class RenderQueue {
public:
    enum QueueGroup {
        GLOBALZ_NEG = 0,     // global order below 0
        OPAQUE_3D = 1,       // 3D, opaque, global order 0
        TRANSPARENT_3D = 2,  // 3D, transparent, global order 0
        GLOBALZ_ZERO = 3,    // 2D, global order 0
        GLOBALZ_POS = 4,     // global order above 0
        QUEUE_COUNT = 5,
    };

    void push_back(RenderCommand* command);
    std::size_t size() const;
    // Stable sorts: transparent 3D by depth (far first), the two global-order
    // lists by order (smaller first); submission order breaks ties.
    void sort();
    std::vector<RenderCommand*>& getSubQueue(QueueGroup group) { return commands_[group]; }
    std::size_t getSubQueueSize(QueueGroup group) const { return commands_[group].size(); }
    // Empties every list, keeping their storage for the next frame.
    void clear();

private:
    std::vector<RenderCommand*> commands_[QUEUE_COUNT];
};

}  // namespace engine
