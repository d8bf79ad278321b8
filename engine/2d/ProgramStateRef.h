#pragma once

namespace engine {
namespace backend {
class ProgramState;
}

// Reference counting of a node's program state, kept out of Node.cpp so the
// node tree does not depend on the GL backend's headers.
void retainProgramState(backend::ProgramState* state);
void releaseProgramState(backend::ProgramState* state);

}  // namespace engine
