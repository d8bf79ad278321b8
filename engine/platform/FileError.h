#pragma once

#include <string>

namespace engine {

// Why a file or folder operation failed, as the kind callers decide on plus
// the system's own code and text. Every FileHandle and FolderHandle call that
// fails records its error as the calling thread's last one (read with
// last()), the way the system's own error number works; a call that succeeds
// leaves it alone.
class FileError {
public:
    enum class Kind {
        None,
        NoRoom,       // the disk or the quota is full
        Exists,       // the name is taken
        NotFound,     // no such name
        Link,         // the name is a symbolic link and was not followed
        Denied,       // no permission, or the operation is not allowed
        CrossDevice,  // a rename between two file systems or mounts
        IsFolder,     // a folder where a file was asked for
        NotFolder,    // a file where a folder was asked for
        NotEmpty,     // a folder that still holds entries
        Unavailable,  // a FIFO nobody reads, a socket, a device
        Other,
    };

    FileError() = default;
    // The system's error code (errno on POSIX systems) sorted into its kind.
    static FileError fromSystem(int code);

    // The last failure recorded on this thread; None when there was none.
    static FileError last();
    static void setLast(const FileError& error);
    // Records fromSystem(code) as the last failure and returns false, so a
    // platform body can fail in one statement.
    static bool fail(int code);

    Kind kind() const { return kind_; }
    int code() const { return code_; }
    bool failed() const { return kind_ != Kind::None; }
    // The system's description, as its error messages print it ("No space
    // left on device").
    std::string text() const;

private:
    FileError(Kind kind, int code) : kind_(kind), code_(code) {}

    Kind kind_ = Kind::None;
    int code_ = 0;
};

}  // namespace engine
