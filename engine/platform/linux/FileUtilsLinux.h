#pragma once

#include "engine/platform/FileUtils.h"

namespace engine {

// Linux file-system service: POSIX probes and directory operations; reading
// and writing use the portable C-library forms of the base, and UTF-8 paths
// are handed to the C library unchanged.
class FileUtilsLinux : public FileUtils {
public:
    using FileUtils::createDirectory;
    using FileUtils::fileSize;
    using FileUtils::removeDirectory;
    using FileUtils::removeFile;
    using FileUtils::renameFile;
    using FileUtils::renameFileIn;

    FileUtilsLinux() = default;
    ~FileUtilsLinux() override;

    // $XDG_DATA_HOME (or ~/.local/share) + the executable's base name without
    // its extension + '/', created when missing; the program directory when
    // that cannot be made.
    std::string getWritablePath() const override;

    bool createDirectory(const std::string& path) override;
    bool removeDirectory(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    bool renameFile(const std::string& oldPath, const std::string& newPath) override;
    bool renameFileIn(const std::string& directory, const std::string& oldName,
                      const std::string& newName) override;
    int64_t fileSize(const std::string& path) override;

protected:
    bool fileExistsAt(const std::string& path) const override;
    bool directoryExistsAt(const std::string& path) const override;
};

}  // namespace engine
