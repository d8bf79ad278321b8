#pragma once

#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Renderer;

// Hands out render queue ids to group commands. Ids given back are reused
// last-in first-out; only when none is free does the renderer make a new
// queue. Owned by the renderer; main thread only.
class GroupCommandManager : public Ref {
public:
    explicit GroupCommandManager(Renderer* renderer);
    ~GroupCommandManager() override;

    int getGroupID();
    void releaseGroupID(int groupID);

private:
    Renderer* renderer_;  // the owner
    std::unordered_map<int, bool> groupMapping_;
    std::vector<int> unusedIDs_;
};

}  // namespace engine
