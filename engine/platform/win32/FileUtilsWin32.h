#pragma once

#include "engine/platform/FileUtils.h"

namespace engine {

// Windows file-system service: the Win32 probes and folder operations, and
// reading and writing through the platform's file handles. Paths stay UTF-8
// (with '/' separators) all the way to the call, which takes them as UTF-16,
// so a folder such as C:/游戏/ works whatever the ANSI code page; the
// openable form of a path is therefore the path itself.
class FileUtilsWin32 : public FileUtils {
public:
    using FileUtils::createDirectory;
    using FileUtils::fileSize;
    using FileUtils::removeDirectory;
    using FileUtils::removeFile;
    using FileUtils::renameFile;
    using FileUtils::renameFileIn;
    using FileUtils::writeDataFile;
    using FileUtils::writeTextFile;

    FileUtilsWin32() = default;
    ~FileUtilsWin32() override;

    // LocalAppData + the executable's base name without its extension + '/',
    // created when missing; the program directory when that cannot be made.
    std::string getWritablePath() const override;

    Status readContents(const std::string& name, ResizableBuffer* buffer) override;
    bool writeDataFile(const Data& data, const std::string& fullPath) override;
    bool writeTextFile(const std::string& text, const std::string& fullPath) override;
    // "C:/..." (a drive letter, a colon and more) and "//server/..." are
    // absolute; a path with one leading '/' is relative to the current drive.
    bool isAbsolutePath(const std::string& path) const override;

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
