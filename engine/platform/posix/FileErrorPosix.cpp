// POSIX: errno values and strerror.
#include "engine/platform/FileError.h"

#include <cerrno>
#include <cstring>

namespace engine {

// Several errno values share one kind where the remedy is the same: ENOSPC and EDQUOT both become
// NoRoom. The code goes along with the kind, so text() can still tell a full disk from a used-up
// quota.
FileError FileError::fromSystem(int code) {
    switch (code) {
        case 0:
            return FileError();
        case ENOSPC:
        case EDQUOT:
            return FileError(Kind::NoRoom, code);
        case EEXIST:
            return FileError(Kind::Exists, code);
        case ENOENT:
            return FileError(Kind::NotFound, code);
        // An open with O_NOFOLLOW reports ELOOP when the last part of the path is a symbolic link.
        case ELOOP:
            return FileError(Kind::Link, code);
        case EACCES:
        case EPERM:
            return FileError(Kind::Denied, code);
        case EXDEV:
            return FileError(Kind::CrossDevice, code);
        case EISDIR:
            return FileError(Kind::IsFolder, code);
        case ENOTDIR:
            return FileError(Kind::NotFolder, code);
        case ENOTEMPTY:
            return FileError(Kind::NotEmpty, code);
        // A non-blocking open of a FIFO for writing ends here when nobody reads it.
        case ENXIO:
            return FileError(Kind::Unavailable, code);
        default:
            return FileError(Kind::Other, code);
    }
}

std::string FileError::text() const {
    return std::strerror(code_);
}

}  // namespace engine
