#pragma once

#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Program.h"

namespace engine {
namespace backend {

// The built-in programs, made on first use of getInstance() (GL context
// current) and kept until destroyInstance().
class ProgramCache : public Ref {
public:
    static ProgramCache* getInstance();
    static void destroyInstance();

    // The cached program of a built-in type (not retained for the caller),
    // or null for a type this engine does not build.
    Program* builtinProgram(ProgramType type) const;

private:
    ProgramCache() = default;
    void init();
    void addProgram(ProgramType type, const char* vertexShader, const char* fragmentShader);

    std::unordered_map<int, RefPtr<Program>> programs_;
};

}  // namespace backend
}  // namespace engine
