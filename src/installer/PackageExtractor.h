#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace engine {
class FileUtils;
}

namespace engine::extension {

class ZipMemberStream;

// Unpacks a zip archive (zip64 included) into a folder, recreating the
// archive's folders, in the archive's own member order. Members are streamed
// through one transfer buffer; none is held in memory whole.
//
// Every failure is the single result false: an archive that cannot be read, a
// member whose data is damaged (bad deflate stream or CRC), a member name that
// would land outside the folder (absolute, or with a ".." component; refused
// before anything of it is written), or a file that cannot be written in full
// (full disk, quota, I/O error). Files written before the failure stay; the
// archive itself is never touched.
//
// Unix permission bits recorded for a member (read, write, execute only) are
// applied; files without them get 0644. Folder modes are applied once every
// file is in place, so a read-only folder in the archive still receives its
// files.
//
// Runs on the package manager's extraction thread; it shares only the
// file-system service with the main thread.
class PackageExtractor {
public:
    // folder ends with '/'.
    PackageExtractor(std::string archivePath, std::string folder);
    ~PackageExtractor();

    bool run();

private:
    // Gives up to size bytes of the member being written: > 0 bytes, 0 at its
    // end, < 0 on damage.
    using MemberReader = std::function<long(char* out, std::size_t size)>;

    bool isEmptyArchive() const;
    bool extractMembers(void* archive);
    bool extractMember(void* archive, const std::string& name, unsigned long versionMadeBy,
                       unsigned long externalAttributes);
    bool ensureParentFolders(const std::string& name);
    bool writeFromLibrary(void* archive, const std::string& target, unsigned mode);
    bool writeMember(const std::string& target, unsigned mode, const MemberReader& read);

    std::string archivePath_;
    std::string folder_;
    FileUtils* fileUtils_ = nullptr;
    std::vector<char> buffer_;
    // Member data is read through its own descriptor of the archive; the
    // unzip library walks the central directory.
    int archiveFd_ = -1;
    std::unique_ptr<ZipMemberStream> stream_;
    // Member-name prefixes known to exist as folders, so a folder is probed
    // and created once however many files it holds.
    std::unordered_set<std::string> knownFolders_;
    // Folder entries with recorded modes, applied at the end.
    std::vector<std::pair<std::string, unsigned>> folderModes_;
};

// The package manager's extraction: storagePath + "lorn.zip" unpacked into
// storagePath (which ends with '/').
bool extractPackage(const std::string& storagePath);

// True for member names that stay inside the folder: not empty, not absolute
// ('/' or '\' first, or a drive letter's ':' second), no ".." component (either
// separator), no NUL byte.
bool isSafeMemberName(const std::string& name);

}  // namespace engine::extension
