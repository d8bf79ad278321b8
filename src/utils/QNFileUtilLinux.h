/*
 * Declares the Linux implementation of the file utility interface; it adds no fields, so calls
 * share no state through this class.
 */
#pragma once

#include "src/utils/IQNFileUtil.h"

// Linux file utility: opendir/readdir listings, mkdir, rmdir and statvfs.
class QNFileUtilLinux : public IQNFileUtil {
public:
    QNFileUtilLinux() = default;
    ~QNFileUtilLinux() override;

    void collectFiles(const std::string& dir, const std::string& suffix,
                      std::vector<std::string>& list) override;
    void collectDirectories(const std::string& dir, std::vector<std::string>& list) override;
    bool makeDirectory(const std::string& path) override;
    bool makeDirectories(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool removeTree(const std::string& path) override;
    // Cuts the file to length or extends it with 0xFF bytes; a negative length gives -1 and leaves
    // the file alone.
    int64_t padFile(const std::string& path, int64_t length) override;
    int64_t freeDiskSpace(const std::string& path) override;
};
