/*
 * Sorts one queue's commands into five lists on submission, then orders three of them in sort().
 * The queue stores bare pointers and does not own the commands, whose order, 3D flag and
 * transparency must be final before push_back().
 */
#include "engine/renderer/RenderQueue.h"

#include <algorithm>

#include "engine/renderer/RenderCommand.h"

namespace engine {

void RenderQueue::push_back(RenderCommand* command) {
    const float order = command->getGlobalOrder();
    // Global order outranks the 3D flag: a 3D command with order 1 lands in GLOBALZ_POS and is
    // sorted by order, not depth.
    if (order < 0) {
        commands_[GLOBALZ_NEG].push_back(command);
    } else if (order > 0) {
        commands_[GLOBALZ_POS].push_back(command);
    } else if (command->is3D()) {
        commands_[command->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(command);
    } else {
        commands_[GLOBALZ_ZERO].push_back(command);
    }
}

std::size_t RenderQueue::size() const {
    std::size_t total = 0;
    for (const auto& list : commands_) total += list.size();
    return total;
}

// Opaque 3D and the 2D list at order 0 stay in submission order.
void RenderQueue::sort() {
    std::stable_sort(
        commands_[TRANSPARENT_3D].begin(), commands_[TRANSPARENT_3D].end(),
        [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
    const auto byOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    std::stable_sort(commands_[GLOBALZ_NEG].begin(), commands_[GLOBALZ_NEG].end(), byOrder);
    std::stable_sort(commands_[GLOBALZ_POS].begin(), commands_[GLOBALZ_POS].end(), byOrder);
}

void RenderQueue::clear() {
    for (auto& list : commands_) list.clear();
}

}  // namespace engine
