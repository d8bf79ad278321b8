// Linux: the inode flags of ext2 and its successors (FS_IOC_GETFLAGS), which
// other file systems report the same way or not at all.
#include "engine/platform/FileHandle.h"

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace engine {

bool FileHandle::immutableOrAppendOnly() const {
    int flags = 0;
    return valid() && ::ioctl(static_cast<int>(handle_.value()), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace engine
