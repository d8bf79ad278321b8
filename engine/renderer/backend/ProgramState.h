#pragma once

#include "engine/base/Ref.h"

namespace engine {
namespace backend {

// The program and its uniform values that a node draws with. Nodes hold
// one reference each. It carries no state yet: nothing is drawn through a
// shader program in this form of the renderer.
class ProgramState : public Ref {
public:
    ProgramState() = default;
    ~ProgramState() override = default;
};

}  // namespace backend
}  // namespace engine
