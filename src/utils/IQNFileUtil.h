#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The launcher's own file utility, beside the engine's FileUtils: the folder
// the executable runs from, recursive listings, folder creation and tree
// removal, small file probes and a tiny XML value store (read or replace the
// text of one element).
//
// Paths are UTF-8 byte strings on every system, like the engine's. Folder
// listings are sorted by name so that they never depend on the file system's
// enumeration order; a folder always comes before its sub-folders.
class IQNFileUtil {
public:
    // The process-wide object, created on first use (thread-safe).
    static IQNFileUtil* sharedFileUtil();

    virtual ~IQNFileUtil();

    // Appends dir + '/' + name of every entry below dir (recursively) that is
    // not a real folder and whose name ends with suffix, compared without
    // case; an empty suffix accepts every such entry.
    virtual void collectFiles(const std::string& dir, const std::string& suffix,
                              std::vector<std::string>& list) = 0;
    // Appends dir and then every real folder below it, each before its own
    // sub-folders.
    virtual void collectDirectories(const std::string& dir, std::vector<std::string>& list) = 0;
    // Creates the last level only; a relative path is taken inside the
    // writable folder. True when it exists afterwards.
    virtual bool makeDirectory(const std::string& path) = 0;
    // Creates every missing level; a relative path stays relative to the
    // current folder. Levels created before a failure stay.
    virtual bool makeDirectories(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    // Deletes the tree; a relative path is taken inside the writable folder.
    // Always true, even when something could not be deleted.
    virtual bool removeTree(const std::string& path) = 0;
    // From the last '.' to the end, dot included, case kept; "" without a '.'.
    virtual std::string extensionOf(const std::string& path);
    virtual bool hasFile(const std::string& name);
    // Relative paths are taken inside the program folder.
    virtual bool hasProgramFile(const std::string& path);
    virtual bool deleteProgramFile(const std::string& path);
    // Size of the file; the file is created empty when missing. 0 when it
    // cannot be opened.
    virtual int64_t sizeOfFile(const std::string& path);
    // Rewrites the file at exactly length bytes: its first bytes, then 0xFF.
    // Bytes written, or -1 when the file cannot be read or rewritten.
    virtual int64_t padFile(const std::string& path, int64_t length) = 0;
    // Bytes available to the user on the file system holding path; -1 when
    // it cannot be queried.
    virtual int64_t freeDiskSpace(const std::string& path) = 0;
    // After the last '?', else after the last '/', else after the last '\'.
    virtual std::string fileNameOf(const std::string& path);
    // 1 for PNG, 2 for JPEG, 0 for anything else or a missing file.
    virtual int imageTypeOf(const std::string& name);
    // Resolves the name and probes it; always "" (nothing relies on more).
    virtual std::string probePath(const std::string& name);
    virtual std::string writablePath();
    // Text of the first element with that name under the document's top
    // element; "" when there is none.
    virtual std::string getNodeValueFromXml(const std::string& elementName, const std::string& xmlFile);
    // Replaces that text and saves the file; false when the element or its
    // text is missing, the value is unchanged or the file cannot be saved (the
    // old file then stays as it was).
    virtual bool setNodeValueToXml(const std::string& elementName, const std::string& value,
                                   const std::string& xmlFile);

    // The executable's folder with a trailing '/'; computed once.
    std::string programFolder();

protected:
    IQNFileUtil() = default;

private:
    std::mutex programFolderMutex_;
    std::string programFolder_;
};
