#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Data.h"
#include "engine/base/Value.h"

namespace engine {

// Output of FileUtils::readContents: something that can be sized and then
// filled in place.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(std::size_t size) = 0;
    // Start of the bytes; null while the buffer is empty.
    virtual void* buffer() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

// Wraps a byte string: growing pads with zero bytes, shrinking truncates.
template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* text) : text_(text) {}
    void resize(std::size_t size) override { text_->resize(size); }
    void* buffer() const override { return text_->empty() ? nullptr : &(*text_)[0]; }

private:
    std::string* text_;
};

// Wraps a Data.
template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* data) : data_(data) {}
    void resize(std::size_t size) override { data_->resize(size); }
    void* buffer() const override { return data_->getBytes(); }

private:
    Data* data_;
};

// The engine's single gateway to the file system. Relative resource names are
// resolved through the search paths (outer loop) and the resolution order
// (inner loop); every successful answer is cached until the path lists change.
//
// Paths are UTF-8 with '/' separators; folder paths end with '/'. One
// process-wide instance, reached through instance().
//
// Threads: the path state (search paths, resolution order, lookup dictionary,
// caches, writable-path override) is guarded by one recursive mutex, so the
// downloader and the extraction thread may resolve, probe, create, delete and
// rename from their own threads while the main thread loads resources. Reading,
// writing and the directory operations take no lock of their own.
class FileUtils {
public:
    enum class Status {
        Ok = 0,
        NoSuchFile = 1,
        OpenFailed = 2,
        ReadFailed = 3,
        TooLarge = 5,
        NotAFile = 7,
    };

    // The shared object, created and initialised on first use; null when the
    // initialisation failed (the next call tries again).
    static FileUtils* instance();
    // The executable's folder with a trailing '/'; computed once.
    static std::string programDirectory();

    virtual ~FileUtils();

    virtual void clearPathCaches();

    virtual void readTextFile(const std::string& name, std::function<void(std::string)> callback);
    virtual std::string readTextFile(const std::string& name);
    virtual void readDataFile(const std::string& name, std::function<void(Data)> callback);
    virtual Data readDataFile(const std::string& name);
    virtual Status readContents(const std::string& name, ResizableBuffer* buffer);
    // Whole member of a zip archive in a malloc'd block the caller frees; null
    // with *size 0 on any failure.
    virtual unsigned char* readZipEntry(const std::string& archivePath, const std::string& memberName,
                                        std::size_t* size);

    // Full path of a file, or "" when no search path holds it. Absolute names
    // are returned unchanged, unprobed.
    virtual std::string resolvePath(const std::string& name) const;
    virtual void loadLookupDictionary(const std::string& name);
    virtual void setLookupDictionary(const ValueMap& dictionary);
    virtual std::string resolveRelativeTo(const std::string& fileName, const std::string& relativeFile);
    virtual void setResolutionOrder(const std::vector<std::string>& order);
    virtual void addResolutionDirectory(const std::string& directory, bool front = false);
    virtual std::vector<std::string> getResolutionOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& paths);
    virtual std::vector<std::string> getSearchPaths() const;
    virtual std::vector<std::string> getRawSearchPaths() const;
    // Per-user writable folder, ending with '/' (an override is returned as set).
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& path);
    virtual void setNotifyMissing(bool notify);
    virtual bool notifyMissing() const;

    // Property lists ("plist" XML documents).
    virtual ValueMap readValueMap(const std::string& name);
    virtual ValueMap parseValueMap(const char* data, std::size_t size);
    virtual bool writeToFile(const ValueMap& map, const std::string& fullPath);

    // Writing takes full paths, unresolved; no folder is created.
    virtual void writeTextFile(const std::string& text, const std::string& fullPath,
                               std::function<void(bool)> callback);
    virtual bool writeTextFile(const std::string& text, const std::string& fullPath);
    virtual void writeDataFile(const Data& data, const std::string& fullPath,
                               std::function<void(bool)> callback);
    virtual bool writeDataFile(const Data& data, const std::string& fullPath);
    virtual void writeValueMapFile(const ValueMap& map, const std::string& fullPath,
                                   std::function<void(bool)> callback);
    virtual bool writeValueMapFile(const ValueMap& map, const std::string& fullPath);
    virtual void writeValueVectorFile(const ValueVector& vector, const std::string& fullPath,
                                      std::function<void(bool)> callback);
    virtual bool writeValueVectorFile(const ValueVector& vector, const std::string& fullPath);

    // The form of a UTF-8 path to hand to fopen, open, stat and unzOpen.
    virtual std::string toOpenablePath(const std::string& path) const;
    virtual ValueVector readValueVector(const std::string& name);

    virtual void fileExists(const std::string& name, std::function<void(bool)> callback) const;
    // Absolute: something other than a folder is there. Relative: resolvable.
    virtual bool fileExists(const std::string& name) const;
    // From the last '.' to the end, lower-cased, dot included; "" without a '.'.
    virtual std::string getFileExtension(const std::string& path) const;
    virtual bool isAbsolutePath(const std::string& path) const;

    virtual void directoryExists(const std::string& path, std::function<void(bool)> callback) const;
    virtual bool directoryExists(const std::string& path) const;
    // Creates the folder and its missing parents; true when the path already
    // exists, whatever it is. Folders created before a failure stay.
    virtual void createDirectory(const std::string& path, std::function<void(bool)> callback);
    virtual bool createDirectory(const std::string& path);
    // Removes the folder and everything in it; stops deleting at the first
    // failure and then leaves the folder itself.
    virtual void removeDirectory(const std::string& path, std::function<void(bool)> callback);
    virtual bool removeDirectory(const std::string& path);
    virtual void removeFile(const std::string& path, std::function<void(bool)> callback);
    virtual bool removeFile(const std::string& path);
    // Moves a file, replacing whatever file the new path names.
    virtual void renameFile(const std::string& oldPath, const std::string& newPath,
                            std::function<void(bool)> callback);
    virtual bool renameFile(const std::string& oldPath, const std::string& newPath);
    virtual void renameFileIn(const std::string& directory, const std::string& oldName,
                              const std::string& newName, std::function<void(bool)> callback);
    virtual bool renameFileIn(const std::string& directory, const std::string& oldName,
                              const std::string& newName);
    virtual void fileSize(const std::string& path, std::function<void(int64_t)> callback);
    // Size in bytes of the file at the path (unresolved); 0 when it is missing.
    virtual int64_t fileSize(const std::string& path);

    // Entries of a folder as full paths, folders with a trailing '/', sorted
    // by name; "." and ".." are not listed.
    virtual std::vector<std::string> listFiles(const std::string& directory) const;
    virtual void listFiles(const std::string& directory,
                           std::function<void(std::vector<std::string>)> callback) const;
    // Every entry of the tree below the folder, each folder before its contents.
    virtual void listFilesRecursively(const std::string& directory, std::vector<std::string>* files) const;
    virtual void listFilesRecursively(const std::string& directory,
                                      std::function<void(std::vector<std::string>)> callback) const;

    // The lookup dictionary's replacement for the name, or the name itself.
    virtual std::string lookupFilename(const std::string& name) const;

    // Full path of a folder, or "".
    virtual std::string resolveDirectoryPath(const std::string& directory) const;

protected:
    FileUtils() = default;

    virtual bool init();
    virtual bool fileExistsAt(const std::string& path) const = 0;
    virtual bool directoryExistsAt(const std::string& path) const;
    virtual std::string candidateFilePath(const std::string& name, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const;
    virtual std::string candidateDirectoryPath(const std::string& directory,
                                               const std::string& resolutionDirectory,
                                               const std::string& searchPath) const;
    virtual std::string pathInDirectory(const std::string& directory, const std::string& file) const;

    // Runs work on the shared background worker and hands its result to the
    // callback on the main thread (through the director's scheduler).
    template <typename R>
    void runAsync(std::function<R()> work, std::function<void(R)> callback) const;

    mutable std::recursive_mutex mutex_;
    ValueMap lookupDictionary_;
    std::vector<std::string> resolutionOrder_;
    std::vector<std::string> searchPaths_;
    std::vector<std::string> rawSearchPaths_;
    std::string defaultResourceRoot_;
    mutable std::unordered_map<std::string, std::string> filePathCache_;
    mutable std::unordered_map<std::string, std::string> directoryPathCache_;
    std::string writablePathOverride_;
};

}  // namespace engine
