// Win32: files get no permission bits to take away; what they may be is the
// folder's inherited access control list.
#include "engine/platform/FileCreationMask.h"

namespace engine {

unsigned fileCreationMask() {
    return 0;
}

}  // namespace engine
