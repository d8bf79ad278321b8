#pragma once

#include "src/utils/IQNFileUtil.h"

// The file utility on the platform's folder and file handles: listings,
// folders made and removed, free space. Built for every system: the handles
// take the same UTF-8 paths on each (Windows turns them into UTF-16 at the
// call, so a folder such as C:/游戏/ works whatever the ANSI code page).
class QNFileUtil : public IQNFileUtil {
public:
    QNFileUtil() = default;
    ~QNFileUtil() override;

    void collectFiles(const std::string& dir, const std::string& suffix,
                      std::vector<std::string>& list) override;
    void collectDirectories(const std::string& dir, std::vector<std::string>& list) override;
    bool makeDirectory(const std::string& path) override;
    bool makeDirectories(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool removeTree(const std::string& path) override;
    int64_t padFile(const std::string& path, int64_t length) override;
    int64_t freeDiskSpace(const std::string& path) override;
};
