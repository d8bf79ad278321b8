/*
 * Turns resource names into full paths and reads, writes and lists files, with callback forms that
 * run the same work on a shared worker. A relative name goes through the lookup dictionary, then
 * each search path is combined with each resolution directory until a candidate exists, and the
 * hit is cached under the name as asked. One recursive mutex guards the path lists, the dictionary
 * and the caches, because lookups run on the worker as well as on the calling thread. init()
 * supplies the default root and the empty resolution entry that relative lookups start from.
 */
#include "engine/platform/FileUtils.h"

#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/base/MainThreadScheduler.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FileUtilsPropertyList.h"
#include "engine/platform/FileUtilsWorker.h"
#include "engine/platform/FolderHandle.h"

namespace engine {

namespace {

bool endsWithSlash(const std::string& text) {
    return !text.empty() && text.back() == '/';
}

// Empty stays empty: a slash added to it would turn a relative prefix into the root of the file
// system.
std::string withTrailingSlash(const std::string& text) {
    return text.empty() || endsWithSlash(text) ? text : text + '/';
}

// Names in a folder, "." and ".." left out, sorted so that listings do not
// depend on the file system's enumeration order.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    const FolderHandle handle = FolderHandle::open(folder);
    // A listing that fails part way is dropped whole, so callers see an unreadable folder as an
    // empty one and never as a partial one.
    if (!handle.valid() || !handle.list(&names)) names.clear();
    std::sort(names.begin(), names.end());
    return names;
}

// A real folder: a link (or a junction) is never taken for the folder it
// points to, so tree walks stay inside the tree.
bool isRealFolder(const std::string& path) {
    FileStatus info;
    return FileStatus::ofPath(path, &info) && info.isFolder();
}

// Walks depth first, each folder ahead of its contents and marked by a trailing slash: a folder
// "a" holding "b", beside a file "c", gives "a/", "a/b", "c". The folder passed in must end in a
// slash, since names are appended to it directly. A link to a folder is listed like a file and not
// entered, so a cycle of links cannot keep the recursion going.
void collectTree(const std::string& folder, std::vector<std::string>* files) {
    for (const std::string& name : entriesOf(folder)) {
        std::string path = folder + name;
        if (isRealFolder(path)) {
            files->push_back(path + '/');
            collectTree(path + '/', files);
        } else {
            files->push_back(path);
        }
    }
}

}  // namespace

FileUtils::~FileUtils() = default;

// Runs work on the shared worker and passes its result on to the callback by way of the
// main-thread scheduler. Without a callback the work is still done and its result dropped. The
// jobs queued below capture this, so the object must outlive them.
template <typename R>
void FileUtils::runAsync(std::function<R()> work, std::function<void(R)> callback) const {
    // Looked up here, on the calling (main) thread: the worker never reads the slot.
    Scheduler* scheduler = callback ? mainThreadScheduler() : nullptr;
    FileUtilsWorker::shared().post([work = std::move(work), callback = std::move(callback), scheduler]() {
        R result = work();
        if (!callback) return;
        // The inner lambda is mutable so that the captured result can be moved into the callback;
        // from a const capture a large buffer would be copied instead.
        FileUtilsWorker::postToMainThread(
            scheduler, [callback, result = std::move(result)]() mutable { callback(std::move(result)); });
    });
}

// --- path state -------------------------------------------------------------

bool FileUtils::init() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // For a program at /opt/app/run the root is /opt/app/Resources/. When the program's path is
    // unknown, the directory is empty and the root becomes the relative "Resources/".
    defaultResourceRoot_ = programDirectory() + "Resources/";
    searchPaths_.push_back(defaultResourceRoot_);
    // The empty entry stands for the plain folder itself. With no entry at all the inner loops of
    // the lookups would have nothing to try, and no relative name would resolve.
    resolutionOrder_.push_back("");
    return true;
}

// A cached path is returned without looking at the disk again, so this is needed after files have
// been moved, removed or added where they should take precedence.
void FileUtils::clearPathCaches() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    filePathCache_.clear();
    directoryPathCache_.clear();
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    rawSearchPaths_ = paths;
    // The cached paths were found with the old list and could hide a file that now comes first.
    filePathCache_.clear();
    directoryPathCache_.clear();
    searchPaths_.clear();
    bool hasDefaultRoot = false;
    for (const std::string& raw : paths) {
        // Relative entries lie below the default root, so "mods" becomes the root followed by
        // "mods/". The closing slash matters because the candidates are built by plain
        // concatenation.
        std::string full = isAbsolutePath(raw) ? raw : defaultResourceRoot_ + raw;
        if (!raw.empty() && raw.back() != '/') full += '/';
        if (raw == defaultResourceRoot_) hasDefaultRoot = true;
        searchPaths_.push_back(full);
    }
    // A caller that leaves the default root out still gets it as the last resort; one that lists
    // it decides its rank.
    if (!hasDefaultRoot) searchPaths_.push_back(defaultResourceRoot_);
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return searchPaths_;
}

std::vector<std::string> FileUtils::getRawSearchPaths() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return rawSearchPaths_;
}

void FileUtils::setResolutionOrder(const std::vector<std::string>& order) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Returning early keeps the caches warm. The comparison is with the stored entries, which
    // already carry their trailing slashes.
    if (order == resolutionOrder_) return;
    filePathCache_.clear();
    directoryPathCache_.clear();
    resolutionOrder_.clear();
    bool hasEmpty = false;
    for (const std::string& entry : order) {
        if (entry.empty()) hasEmpty = true;
        resolutionOrder_.push_back(withTrailingSlash(entry));
    }
    // Keeps files that exist in no variant folder reachable, after all the variants have been
    // tried. An empty entry given by the caller stays at its own position.
    if (!hasEmpty) resolutionOrder_.push_back("");
}

void FileUtils::addResolutionDirectory(const std::string& directory, bool front) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string entry = withTrailingSlash(directory);
    if (front) {
        resolutionOrder_.insert(resolutionOrder_.begin(), entry);
    } else {
        // At the back the directory is tried last within a search path, so it counts only for
        // files that no earlier entry there provides.
        resolutionOrder_.push_back(entry);
    }
}

std::vector<std::string> FileUtils::getResolutionOrder() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return resolutionOrder_;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    writablePathOverride_ = path;
}

namespace {
// Process-wide and informational only: nothing behaves differently with it.
bool notifyMissingFlag = true;
}  // namespace

void FileUtils::setNotifyMissing(bool notify) {
    notifyMissingFlag = notify;
}

bool FileUtils::notifyMissing() const {
    return notifyMissingFlag;
}

// --- name lookup ------------------------------------------------------------

std::string FileUtils::lookupFilename(const std::string& name) const {
    // resolvePath and resolveDirectoryPath call this with the mutex already held; only a recursive
    // mutex allows the second lock.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A name without an entry stands for itself, so the dictionary needs to list only the names
    // that differ.
    auto found = lookupDictionary_.find(name);
    return found == lookupDictionary_.end() ? name : found->second.asString();
}

void FileUtils::setLookupDictionary(const ValueMap& dictionary) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Paths are cached under the name before it is looked up, so hits made through the old
    // dictionary would otherwise go on being returned.
    filePathCache_.clear();
    directoryPathCache_.clear();
    lookupDictionary_ = dictionary;
}

// Installs a dictionary only when the file resolves, gives a non-empty map and carries metadata
// version 1. Each early return leaves the dictionary in use as it was.
void FileUtils::loadLookupDictionary(const std::string& name) {
    std::string full = resolvePath(name);
    if (full.empty()) return;
    ValueMap dictionary = readValueMap(full);
    if (dictionary.empty()) return;
    const ValueMap& metadata = dictionary["metadata"].asValueMap();
    auto version = metadata.find("version");
    if (version == metadata.end() || version->second.asInt() != 1) return;
    setLookupDictionary(dictionary["filenames"].asValueMap());
}

// Works on the text alone and does not check that the file exists: "b.png" relative to
// "ui/a.plist" gives "ui/b.png". When relativeFile has no slash, the looked-up name comes back
// without a folder.
std::string FileUtils::resolveRelativeTo(const std::string& fileName, const std::string& relativeFile) {
    std::size_t slash = relativeFile.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    return folder + lookupFilename(fileName);
}

// --- resolution -------------------------------------------------------------

std::string FileUtils::resolvePath(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (name.empty()) return "";
    // An absolute name skips the dictionary, the cache and the existence check, so a non-empty
    // answer does not prove that the file is there.
    if (isAbsolutePath(name)) return name;
    auto cached = filePathCache_.find(name);
    if (cached != filePathCache_.end()) return cached->second;

    std::string lookedUp = lookupFilename(name);
    // The search path is the outer loop, so any match in an earlier path beats a better variant in
    // a later one. With paths A/ and B/ and the order "hd/", "", the name x.png is tried as
    // A/hd/x.png, A/x.png, B/hd/x.png and B/x.png.
    for (const std::string& searchPath : searchPaths_) {
        for (const std::string& resolutionDirectory : resolutionOrder_) {
            std::string candidate = candidateFilePath(lookedUp, resolutionDirectory, searchPath);
            if (!candidate.empty()) {
                // The key is the name as asked, not as looked up, so a later hit skips the
                // dictionary too.
                filePathCache_[name] = candidate;
                return candidate;
            }
        }
    }
    // A miss is not cached: a file that appears later is found by the next call, at the price of a
    // full search each time.
    return "";
}

std::string FileUtils::resolveDirectoryPath(const std::string& directory) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (directory.empty()) return "";
    if (isAbsolutePath(directory)) return directory;
    auto cached = directoryPathCache_.find(directory);
    if (cached != directoryPathCache_.end()) return cached->second;

    // The slash is added before the lookup, so a dictionary entry for a directory matches only
    // when its key ends in a slash.
    std::string lookedUp = lookupFilename(withTrailingSlash(directory));
    for (const std::string& searchPath : searchPaths_) {
        for (const std::string& resolutionDirectory : resolutionOrder_) {
            std::string candidate = candidateDirectoryPath(lookedUp, resolutionDirectory, searchPath);
            // Unlike its counterpart for files, candidateDirectoryPath only joins text, so the
            // existence test has to be made here.
            if (!candidate.empty() && directoryExistsAt(candidate)) {
                directoryPathCache_[directory] = candidate;
                return candidate;
            }
        }
    }
    return "";
}

std::string FileUtils::candidateFilePath(const std::string& name, const std::string& resolutionDirectory,
                                         const std::string& searchPath) const {
    // The resolution directory goes between the name's own folder and the file: "ui/a.png" with
    // "hd/" below /res/ becomes /res/ui/hd/a.png, so a variant folder sits beside the files it
    // replaces.
    std::size_t slash = name.rfind('/');
    std::string folderPart = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string filePart = slash == std::string::npos ? name : name.substr(slash + 1);
    return pathInDirectory(searchPath + folderPart + resolutionDirectory, filePart);
}

std::string FileUtils::candidateDirectoryPath(const std::string& directory,
                                              const std::string& resolutionDirectory,
                                              const std::string& searchPath) const {
    // Here the resolution directory comes ahead of the whole relative path, unlike for files:
    // "fonts/" with "hd/" below /res/ becomes /res/hd/fonts/.
    return searchPath + resolutionDirectory + directory;
}

// An empty answer means the file is not there, which resolvePath takes as the sign to try the next
// combination.
std::string FileUtils::pathInDirectory(const std::string& directory, const std::string& file) const {
    std::string path = withTrailingSlash(directory) + file;
    return fileExistsAt(path) ? path : std::string();
}

// Only a leading slash counts, so "C:/x" is relative by this test.
bool FileUtils::isAbsolutePath(const std::string& path) const {
    return !path.empty() && path[0] == '/';
}

bool FileUtils::fileExists(const std::string& name) const {
    // resolvePath hands absolute names back unchecked, so going through it would report every one
    // of them as existing.
    if (isAbsolutePath(name)) return fileExistsAt(name);
    return !resolvePath(name).empty();
}

bool FileUtils::directoryExists(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (isAbsolutePath(path)) return directoryExistsAt(path);
    return !resolveDirectoryPath(path).empty();
}

// With this answer no relative directory resolves and both listing calls come back empty; the real
// test belongs to the platform variant.
bool FileUtils::directoryExistsAt(const std::string&) const {
    return false;
}

// The dot is part of the answer and the last one decides: "Photo.PNG" gives ".png" and "a.tar.gz"
// gives ".gz".
std::string FileUtils::getFileExtension(const std::string& path) const {
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "";
    std::string extension = path.substr(dot);
    // tolower is undefined for negative values other than EOF, which a plain char holding a UTF-8
    // byte can be; hence the step through unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Applied at the point of access only: listFiles opens the converted path but returns the
// unconverted one.
std::string FileUtils::toOpenablePath(const std::string& path) const {
    return path;
}

// --- reading ----------------------------------------------------------------

FileUtils::Status FileUtils::readContents(const std::string& name, ResizableBuffer* buffer) {
    if (name.empty()) return Status::NoSuchFile;
    std::string full = resolvePath(name);
    if (full.empty()) return Status::NoSuchFile;
    std::string openable = toOpenablePath(full);

    FileStatus info;
    // The kind is checked before opening, because fopen on a FIFO would wait for a writer and on
    // some systems succeeds for a folder. Links are followed here, so a link to a regular file can
    // be read.
    if (!FileStatus::ofPath(openable, &info, true)) return Status::ReadFailed;
    if (!info.isFile()) return Status::NotAFile;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(openable.c_str(), "rb"), &std::fclose);
    if (!file) return Status::OpenFailed;

    std::size_t size = static_cast<std::size_t>(info.size);
    // The buffer is not touched for an empty file. The readers below pass in a fresh object and so
    // return an empty one.
    if (size == 0) return Status::Ok;
    buffer->resize(size);
    if (buffer->buffer() == nullptr) return Status::ReadFailed;
    std::size_t read = std::fread(buffer->buffer(), 1, size, file.get());
    // A file that shrank after its size was taken ends up here: the buffer is cut to the bytes
    // that arrived and the call still reports failure. One that grew is read up to the earlier
    // size.
    if (read < size) {
        buffer->resize(read);
        return Status::ReadFailed;
    }
    return Status::Ok;
}

// The status is dropped, so a missing file and an empty one both give an empty string, and a short
// read gives the part that arrived. Use readContents where the difference matters.
std::string FileUtils::readTextFile(const std::string& name) {
    std::string text;
    ResizableBufferAdapter<std::string> adapter(&text);
    readContents(name, &adapter);
    return text;
}

Data FileUtils::readDataFile(const std::string& name) {
    Data data;
    ResizableBufferAdapter<Data> adapter(&data);
    readContents(name, &adapter);
    return data;
}

void FileUtils::readTextFile(const std::string& name, std::function<void(std::string)> callback) {
    // The result type is spelled out because it cannot be deduced from a lambda for a
    // std::function parameter. The name is captured by value, since the caller's string may be
    // gone when the worker gets to the job.
    runAsync<std::string>([this, name] { return readTextFile(name); }, std::move(callback));
}

void FileUtils::readDataFile(const std::string& name, std::function<void(Data)> callback) {
    runAsync<Data>([this, name] { return readDataFile(name); }, std::move(callback));
}

// Returns a block from malloc that the caller must release with free, or null on failure. The
// size, which may be a null pointer, is set to 0 first and to the real length only on success. The
// archive path is used as given, without a search.
unsigned char* FileUtils::readZipEntry(const std::string& archivePath, const std::string& memberName,
                                       std::size_t* size) {
    if (size) *size = 0;
    unzFile archive = unzOpen64(toOpenablePath(archivePath).c_str());
    if (!archive) return nullptr;
    unsigned char* block = nullptr;
    std::size_t blockSize = 0;
    // The loop runs once; it lets each failed step break out to the single unzClose below.
    do {
        if (unzLocateFile(archive, memberName.c_str(), 1) != UNZ_OK) break;
        unz_file_info64 info;
        char name[260];
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        if (unzOpenCurrentFile(archive) != UNZ_OK) break;
        // malloc(0) may return null; an empty member still yields a block.
        blockSize = static_cast<std::size_t>(info.uncompressed_size);
        block = static_cast<unsigned char*>(std::malloc(blockSize ? blockSize : 1));
        bool complete = false;
        if (block) {
            std::size_t filled = 0;
            while (filled < blockSize) {
                // The reader takes an unsigned length but returns its count as an int, so one
                // request is capped at 1 GiB; a member of 2.5 GiB takes at least three rounds.
                unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(blockSize - filled, 1u << 30));
                int n = unzReadCurrentFile(archive, block + filled, chunk);
                // Zero is the end of the data and a negative value an error. Either one before
                // blockSize is reached leaves complete false.
                if (n <= 0) break;
                filled += static_cast<std::size_t>(n);
            }
            complete = filled == blockSize;
        }
        // Closing checks the member's CRC once all of it has been read.
        if (unzCloseCurrentFile(archive) != UNZ_OK) complete = false;
        // A member that is short or fails its check is thrown away whole, so callers never receive
        // partial data.
        if (!complete) {
            std::free(block);
            block = nullptr;
        }
    } while (false);
    unzClose(archive);
    if (block && size) *size = blockSize;
    return block;
}

// --- writing ----------------------------------------------------------------

bool FileUtils::writeDataFile(const Data& data, const std::string& fullPath) {
    // Opening with "wb" empties an existing file at once, so after a failed write the old contents
    // are gone.
    FILE* file = std::fopen(toOpenablePath(fullPath).c_str(), "wb");
    if (!file) return false;
    std::size_t size = data.getSize();
    // With no bytes to write fwrite is skipped, so the pointer of an empty Data is never used, and
    // the new empty file counts as a success.
    bool written = size == 0 || std::fwrite(data.getBytes(), 1, size, file) == size;
    // A full disk may only show when the buffered bytes are flushed.
    if (std::fclose(file) != 0) written = false;
    return written;
}

bool FileUtils::writeTextFile(const std::string& text, const std::string& fullPath) {
    FILE* file = std::fopen(toOpenablePath(fullPath).c_str(), "wb");
    if (!file) return false;
    bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The stream is closed even when fwrite fell short, so the file is released on every path.
    if (std::fclose(file) != 0) written = false;
    return written;
}

void FileUtils::writeTextFile(const std::string& text, const std::string& fullPath,
                              std::function<void(bool)> callback) {
    // The two-argument call inside the job picks the synchronous overload, so both forms share one
    // implementation.
    runAsync<bool>([this, text, fullPath] { return writeTextFile(text, fullPath); }, std::move(callback));
}

void FileUtils::writeDataFile(const Data& data, const std::string& fullPath,
                              std::function<void(bool)> callback) {
    runAsync<bool>([this, data, fullPath] { return writeDataFile(data, fullPath); }, std::move(callback));
}

// --- property lists ---------------------------------------------------------

ValueMap FileUtils::readValueMap(const std::string& name) {
    // A failed read is not reported here; the parser is then given empty text.
    std::string text = readTextFile(name);
    return parseValueMap(text.data(), text.size());
}

ValueMap FileUtils::parseValueMap(const char* data, std::size_t size) {
    return PropertyList::parse(data, size).asValueMap();
}

ValueVector FileUtils::readValueVector(const std::string& name) {
    std::string text = readTextFile(name);
    return PropertyList::parse(text.data(), text.size()).asValueVector();
}

bool FileUtils::writeToFile(const ValueMap& map, const std::string& fullPath) {
    return writeValueMapFile(map, fullPath);
}

bool FileUtils::writeValueMapFile(const ValueMap& map, const std::string& fullPath) {
    // The writer takes a Value as the root, hence the wrapping. The path is converted for opening
    // but not searched for, so it has to be complete already.
    return PropertyList::write(Value(map), toOpenablePath(fullPath));
}

bool FileUtils::writeValueVectorFile(const ValueVector& vector, const std::string& fullPath) {
    return PropertyList::write(Value(vector), toOpenablePath(fullPath));
}

void FileUtils::writeValueMapFile(const ValueMap& map, const std::string& fullPath,
                                  std::function<void(bool)> callback) {
    runAsync<bool>([this, map, fullPath] { return writeValueMapFile(map, fullPath); }, std::move(callback));
}

void FileUtils::writeValueVectorFile(const ValueVector& vector, const std::string& fullPath,
                                     std::function<void(bool)> callback) {
    runAsync<bool>([this, vector, fullPath] { return writeValueVectorFile(vector, fullPath); },
                   std::move(callback));
}

// --- file-system operations -------------------------------------------------
// The base answers "not supported"; the platform variant does the work.

bool FileUtils::createDirectory(const std::string&) {
    return false;
}
bool FileUtils::removeDirectory(const std::string&) {
    return false;
}
bool FileUtils::removeFile(const std::string&) {
    return false;
}
bool FileUtils::renameFile(const std::string&, const std::string&) {
    return false;
}
bool FileUtils::renameFileIn(const std::string&, const std::string&, const std::string&) {
    return false;
}
// The 0 given here looks the same as the size of an empty file.
int64_t FileUtils::fileSize(const std::string&) {
    return 0;
}
// Listings go through the folder handles, the same on every system.
std::vector<std::string> FileUtils::listFiles(const std::string& directory) const {
    std::vector<std::string> files;
    std::string folder = resolveDirectoryPath(directory);
    // An absolute directory comes back from resolveDirectoryPath unchecked, so its existence is
    // tested here as well.
    if (folder.empty() || !directoryExists(folder)) return files;
    if (folder.back() != '/') folder += '/';
    for (const std::string& name : entriesOf(toOpenablePath(folder))) {
        std::string path = folder + name;
        // The trailing slash is how callers tell folders from files; a link to a folder goes
        // without one.
        files.push_back(isRealFolder(toOpenablePath(path)) ? path + '/' : path);
    }
    return files;
}

// Appends to the list without clearing it, so several trees can be gathered in one vector. A null
// list or a directory that does not resolve leaves everything as it was.
void FileUtils::listFilesRecursively(const std::string& directory, std::vector<std::string>* files) const {
    std::string folder = resolveDirectoryPath(directory);
    if (!files || folder.empty() || !directoryExists(folder)) return;
    if (folder.back() != '/') folder += '/';
    collectTree(folder, files);
}

std::string FileUtils::programDirectory() {
    // Worked out on the first call and kept; the language makes the initialisation of a local
    // static safe when several threads arrive at once.
    static const std::string directory = [] {
        std::string executable = executablePath();
        std::size_t slash = executable.rfind('/');
        // The slash stays on, so that init() can append "Resources/" directly.
        return slash == std::string::npos ? std::string() : executable.substr(0, slash + 1);
    }();
    return directory;
}

void FileUtils::fileExists(const std::string& name, std::function<void(bool)> callback) const {
    // The name is resolved when the job runs, not when it is queued, so search paths changed in
    // between already count.
    runAsync<bool>([this, name] { return fileExists(name); }, std::move(callback));
}

void FileUtils::directoryExists(const std::string& path, std::function<void(bool)> callback) const {
    runAsync<bool>([this, path] { return directoryExists(path); }, std::move(callback));
}

void FileUtils::createDirectory(const std::string& path, std::function<void(bool)> callback) {
    // A false from the base reaches the callback just as a failed operation would.
    runAsync<bool>([this, path] { return createDirectory(path); }, std::move(callback));
}

void FileUtils::removeDirectory(const std::string& path, std::function<void(bool)> callback) {
    runAsync<bool>([this, path] { return removeDirectory(path); }, std::move(callback));
}

void FileUtils::removeFile(const std::string& path, std::function<void(bool)> callback) {
    runAsync<bool>([this, path] { return removeFile(path); }, std::move(callback));
}

void FileUtils::renameFile(const std::string& oldPath, const std::string& newPath,
                           std::function<void(bool)> callback) {
    runAsync<bool>([this, oldPath, newPath] { return renameFile(oldPath, newPath); }, std::move(callback));
}

void FileUtils::renameFileIn(const std::string& directory, const std::string& oldName,
                             const std::string& newName, std::function<void(bool)> callback) {
    runAsync<bool>([this, directory, oldName, newName] { return renameFileIn(directory, oldName, newName); },
                   std::move(callback));
}

void FileUtils::fileSize(const std::string& path, std::function<void(int64_t)> callback) {
    runAsync<int64_t>([this, path] { return fileSize(path); }, std::move(callback));
}

void FileUtils::listFiles(const std::string& directory,
                          std::function<void(std::vector<std::string>)> callback) const {
    runAsync<std::vector<std::string>>([this, directory] { return listFiles(directory); },
                                       std::move(callback));
}

void FileUtils::listFilesRecursively(const std::string& directory,
                                     std::function<void(std::vector<std::string>)> callback) const {
    runAsync<std::vector<std::string>>(
        [this, directory] {
            // The synchronous form fills a vector it is given, so the job owns one and returns it
            // as the result that runAsync passes on.
            std::vector<std::string> files;
            listFilesRecursively(directory, &files);
            return files;
        },
        std::move(callback));
}

}  // namespace engine
