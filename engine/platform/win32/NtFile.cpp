/*
 * Opens, renames and deletes entries through the native NT calls, with the folder given as a
 * handle. A handle from openRelative can then go to renameOpenEntry or deleteOpenEntry; both try
 * the newer Ex information class first and turn to the older one only when unsupported()
 * recognises the status. Native failures are translated by errorOfStatus and reach the caller as
 * false or INVALID_HANDLE_VALUE with the thread's last error set. Nothing is kept between calls.
 */
#include "engine/platform/win32/NtFile.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/platform/win32/ErrorCodes.h"

namespace engine {

namespace {

// Native status values (ntstatus.h cannot be included beside windows.h).
constexpr LONG kStatusFileIsADirectory = static_cast<LONG>(0xC00000BA);
constexpr LONG kStatusNotADirectory = static_cast<LONG>(0xC0000103);
constexpr LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG kStatusNotImplemented = static_cast<LONG>(0xC0000002);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
constexpr LONG kStatusNotSupported = static_cast<LONG>(0xC00000BB);

// Information classes newer than the cross headers' table.
constexpr int kFileDispositionInformationEx = 64;
constexpr int kFileRenameInformationEx = 65;
constexpr ULONG kDispositionDelete = 0x1;
constexpr ULONG kDispositionPosixSemantics = 0x2;
constexpr ULONG kDispositionIgnoreReadOnly = 0x10;
constexpr ULONG kRenameReplaceIfExists = 0x1;
constexpr ULONG kRenamePosixSemantics = 0x2;

struct DispositionEx {
    ULONG flags;
};

// The layout of FILE_RENAME_INFORMATION and its Ex form, whose first member
// is a flag word instead of a BOOLEAN (same size and alignment as a handle
// on both targets).
struct RenameHeader {
    union {
        BOOLEAN replaceIfExists;
        ULONG flags;
    };
    HANDLE rootDirectory;
    ULONG fileNameLength;
};

// Tells a system or file system that does not take the request from one that refused it. Only the
// first is worth a second try with the older class; a status such as access denied is reported as
// it is.
bool unsupported(LONG status) {
    return status == kStatusInvalidInfoClass || status == kStatusNotImplemented ||
           status == kStatusInvalidParameter || status == kStatusNotSupported;
}

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace

// A folder opened as a file gets its own code because RtlNtStatusToDosError would turn that status
// into plain ERROR_ACCESS_DENIED, which callers could not tell from a missing permission.
DWORD errorOfStatus(LONG status) {
    if (status == kStatusFileIsADirectory) return kErrorDirectoryNotSupported;
    if (status == kStatusNotADirectory) return ERROR_DIRECTORY;
    return RtlNtStatusToDosError(status);
}

// On failure *attributes keeps its old value; openRelative relies on this when it sorts out the
// two reasons for refusing.
bool attributesOf(HANDLE entry, DWORD* attributes) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return false;
    *attributes = basic.FileAttributes;
    return true;
}

HANDLE openRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                    ULONG options, ULONG attributes, FinalLink finalLink) {
    std::wstring nativeName = name;
    for (wchar_t& c : nativeName) {
        if (c == L'/') c = L'\\';
    }
    UNICODE_STRING text;
    // An empty name gives a null buffer of length 0, which makes the native call open the folder
    // handle's own object.
    text.Buffer = nativeName.empty() ? nullptr : &nativeName[0];
    text.Length = static_cast<USHORT>(nativeName.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    // The length field is a USHORT counted in bytes. 32767 characters make 65534 (0xFFFE) and
    // pass; 32768 make 65536, which the cast above has already cut to 0, so the call must not be
    // reached with it.
    if (nativeName.size() * sizeof(wchar_t) > 0xFFFE) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // Reading the attributes is what tells a reparse point.
    const ACCESS_MASK wanted = access | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
    // FILE_SYNCHRONOUS_IO_NONALERT needs the SYNCHRONIZE right added above; the native call
    // rejects the option without it.
    const ULONG how = options | FILE_SYNCHRONOUS_IO_NONALERT |
                      (finalLink == FinalLink::Follow ? 0 : FILE_OPEN_REPARSE_POINT);
    const LONG status =
        NtCreateFile(&handle, wanted, &object, &io, nullptr, attributes,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition, how, nullptr, 0);
    // Warnings and errors have the top bit set and so are negative as a LONG, as 0xC0000103 is;
    // zero and informational values count as success.
    if (status < 0) {
        SetLastError(errorOfStatus(status));
        return INVALID_HANDLE_VALUE;
    }
    if (finalLink == FinalLink::Refuse) {
        DWORD found = 0;
        if (!attributesOf(handle, &found) || (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // The error is taken before CloseHandle, which may overwrite it. If the attributes
            // could not be read, found is still 0 and the reader's own error is kept.
            const DWORD error =
                (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? kErrorStoppedOnSymlink : GetLastError();
            CloseHandle(handle);
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    return handle;
}

bool renameOpenEntry(HANDLE entry, HANDLE toFolder, const std::wstring& newName, bool replace) {
    std::wstring nativeName = newName;
    for (wchar_t& c : nativeName) {
        if (c == L'/') c = L'\\';
    }
    const std::size_t nameBytes = nativeName.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(RenameHeader) + nameBytes + sizeof(wchar_t), 0);
    auto* header = reinterpret_cast<RenameHeader*>(buffer.data());
    header->rootDirectory = toFolder;
    header->fileNameLength = static_cast<ULONG>(nameBytes);
    // The name starts at the member's offset, not at the end of RenameHeader: on a 64-bit target
    // fileNameLength ends at byte 20, while padding brings the struct to 24.
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFORMATION, FileName), nativeName.data(), nameBytes);
    IO_STATUS_BLOCK io{};
    // POSIX semantics first: a replaced file that is still open elsewhere
    // gives its name up at once instead of failing the rename.
    header->flags = (replace ? kRenameReplaceIfExists : 0) | kRenamePosixSemantics;
    LONG status = NtSetInformationFile(entry, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                       static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformationEx));
    if (status < 0 && unsupported(status)) {
        // The union still holds the Ex flags. Writing the one-byte BOOLEAN alone would leave the
        // other three bytes as they were, so the whole word is cleared first.
        header->flags = 0;
        header->replaceIfExists = replace ? TRUE : FALSE;
        status = NtSetInformationFile(entry, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                      FileRenameInformation);
    }
    return status >= 0 || fail(errorOfStatus(status));
}

bool deleteOpenEntry(HANDLE entry) {
    IO_STATUS_BLOCK io{};
    // POSIX semantics: the name goes now even while others hold the file
    // open, so the folder above can be removed right after.
    DispositionEx ex{kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly};
    LONG status = NtSetInformationFile(entry, &io, &ex, sizeof ex,
                                       static_cast<FILE_INFORMATION_CLASS>(kFileDispositionInformationEx));
    if (status >= 0) return true;
    if (!unsupported(status)) return fail(errorOfStatus(status));

    // The older call refuses a read-only file: the attribute goes first and
    // comes back when the removal still fails.
    DWORD attributes = 0;
    // The four times stay zero, which tells the system to leave them unchanged when only the
    // attributes are set.
    FILE_BASIC_INFO basic{};
    const bool readOnly = attributesOf(entry, &attributes) && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) {
        basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        // Zero would mean "do not change the attributes". A file with only the read-only bit (0x1)
        // comes out as 0 here, so NORMAL is what really clears it.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic)) return false;
    }
    FILE_DISPOSITION_INFORMATION plain{TRUE};
    status = NtSetInformationFile(entry, &io, &plain, sizeof plain, FileDispositionInformation);
    if (status >= 0) return true;
    if (readOnly) {
        basic.FileAttributes = attributes;
        SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    }
    // The last error is set after the attribute is put back, so the caller sees why the removal
    // failed and not the outcome of the restoring call.
    return fail(errorOfStatus(status));
}

}  // namespace engine
