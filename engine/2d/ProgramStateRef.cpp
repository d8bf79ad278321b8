#include "engine/2d/ProgramStateRef.h"

#if __has_include("engine/renderer/backend/ProgramState.h")
#include "engine/renderer/backend/ProgramState.h"
#define LORNFELL_HAS_PROGRAM_STATE 1
#endif

namespace engine {

#ifdef LORNFELL_HAS_PROGRAM_STATE
void retainProgramState(backend::ProgramState* state) {
    if (state) state->retain();
}

void releaseProgramState(backend::ProgramState* state) {
    if (state) state->release();
}
#else
// Without the GL backend no program state can exist, so there is nothing to count.
void retainProgramState(backend::ProgramState*) {}
void releaseProgramState(backend::ProgramState*) {}
#endif

}  // namespace engine
