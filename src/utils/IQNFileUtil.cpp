/*
 * Implements the file operations that need no system-specific code, leaving the pure virtual ones
 * to a derived class. General names are resolved by the engine's FileUtils, while program paths
 * are joined to the executable's folder, which is cached under a mutex. Changing an XML value
 * parses the file, replaces one text and hands the document to saveReplacing, which writes a
 * temporary file and renames it over the old one.
 */
#include "src/utils/IQNFileUtil.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <random>

#include "engine/base/Log.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileError.h"
#include "engine/platform/FileHandle.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FileUtils.h"
#include "src/utils/XmlDocuments.h"

namespace {

engine::FileUtils* fileUtils() {
    return engine::FileUtils::instance();
}

// Writes the document next to path and moves it into place, so that a failed
// save (full disk, I/O error) leaves the old file whole. The new file keeps
// the old one's permissions; a file that was not there gets 0644.
bool saveReplacing(const velengine::TiXmlDocument& document, const std::string& path) {
    engine::FileStatus old;
    const unsigned mode = engine::FileStatus::ofPath(path, &old, true) ? old.mode : 0644;

    // A name nobody else uses: made exclusively, tried again on a clash.
    static std::atomic<unsigned> counter{0};
    // The seed is drawn once per process and the atomic counter changes on each attempt, so
    // threads saving the same file get different names until the 16 bits wrap.
    static const unsigned seed = std::random_device{}();
    std::string temporary;
    engine::FileHandle handle;
    for (int attempt = 0; attempt < 100 && !handle.valid(); ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%04x", seed, counter++ & 0xffffu);
        temporary = path + suffix;
        handle = engine::FileHandle::open(temporary, engine::FileHandle::Mode::CreateNew);
        // Only a name clash is worth another attempt; a different error, such as a missing folder,
        // would meet the next name too.
        if (!handle.valid() && engine::FileError::last().kind() != engine::FileError::Kind::Exists)
            return false;
    }
    if (!handle.valid()) return false;

    // The mode is set before anything is written, so the file never appears under its final name
    // with other permissions.
    bool saved = handle.setMode(mode);
    FILE* file = saved ? handle.releaseToStream("w") : nullptr;
    if (file) {
        saved = document.SaveFile(file);
        // Output is buffered, so a full disk may show only on flushing or closing. Both results
        // count, and the file is closed even after a failed write.
        if (std::fflush(file) != 0 || std::ferror(file)) saved = false;
        if (std::fclose(file) != 0) saved = false;
    } else {
        handle.close();
        saved = false;
    }
    // Renaming waits until the file is closed and known to be complete. The temporary file lies in
    // the same folder, so no move between file systems is needed.
    if (saved) saved = fileUtils()->renameFile(temporary, path);
    // Also covers a failed rename, so that no temporary file is left beside the old one.
    if (!saved) fileUtils()->removeFile(temporary);
    return saved;
}

}  // namespace

IQNFileUtil::~IQNFileUtil() = default;

// "/opt/game/launcher" gives "/opt/game/". If the executable's path has no slash the result stays
// empty, and the next call tries again.
std::string IQNFileUtil::programFolder() {
    std::lock_guard<std::mutex> lock(programFolderMutex_);
    if (programFolder_.empty()) {
        std::string executable = engine::executablePath();
        std::size_t slash = executable.rfind('/');
        if (slash != std::string::npos) programFolder_ = executable.substr(0, slash + 1);
    }
    return programFolder_;
}

std::string IQNFileUtil::writablePath() {
    return fileUtils()->getWritablePath();
}

// Only the last dot counts: "pack.tar.gz" gives ".gz".
std::string IQNFileUtil::extensionOf(const std::string& path) {
    std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The first kind of separator found decides, even if another kind stands later in the path.
// "dir/a.zip" gives "a.zip", and a path ending in its separator gives "".
std::string IQNFileUtil::fileNameOf(const std::string& path) {
    for (char separator : {'?', '/', '\\'}) {
        std::size_t found = path.rfind(separator);
        if (found != std::string::npos) return path.substr(found + 1);
    }
    return path;
}

bool IQNFileUtil::hasFile(const std::string& name) {
    engine::FileUtils* files = fileUtils();
    return files->fileExists(files->resolvePath(name));
}

// Joins relative paths to the program folder itself instead of using resolvePath, so the engine's
// name lookup plays no part.
bool IQNFileUtil::hasProgramFile(const std::string& path) {
    engine::FileUtils* files = fileUtils();
    return files->fileExists(files->isAbsolutePath(path) ? path : programFolder() + path);
}

bool IQNFileUtil::deleteProgramFile(const std::string& path) {
    std::string full = fileUtils()->isAbsolutePath(path) ? path : programFolder() + path;
    return fileUtils()->removeFile(full);
}

int64_t IQNFileUtil::sizeOfFile(const std::string& path) {
    // Opened for appending, which makes a missing file, and never through a
    // link at the name.
    const engine::FileHandle file = engine::FileHandle::open(path, engine::FileHandle::Mode::Append, 0644);
    engine::FileStatus info;
    if (!file.valid() || !file.status(&info)) return 0;
    return static_cast<int64_t>(info.size);
}

// Judges by content, not by the name's extension.
int IQNFileUtil::imageTypeOf(const std::string& name) {
    engine::FileUtils* files = fileUtils();
    std::string full = files->resolvePath(name);
    if (!hasFile(full)) return 0;
    engine::Data data = files->readDataFile(full);
    const uint8_t* bytes = data.getBytes();
    std::size_t size = data.getSize();
    // The size tests come first so that short files are never indexed past their end. A JPEG must
    // also end in its FF D9 marker, so one that was cut off gives 0.
    if (size > 3 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') return 1;
    if (size > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[size - 2] == 0xFF &&
        bytes[size - 1] == 0xD9) {
        return 2;
    }
    return 0;
}

std::string IQNFileUtil::probePath(const std::string& name) {
    hasFile(fileUtils()->resolvePath(name));
    return "";
}

// An unreadable file, a parse failure and an empty element all give "" as well, so callers cannot
// tell them apart. Only direct children are searched: "ver" in <config><ver>3</ver></config> gives
// "3".
std::string IQNFileUtil::getNodeValueFromXml(const std::string& elementName, const std::string& xmlFile) {
    if (elementName.empty() || xmlFile.empty()) return "";
    std::string text = fileUtils()->readTextFile(xmlFile);
    if (text.empty()) return "";
    velengine::XmlReadDocument document;
    if (!document.load_buffer(text.data(), text.size())) return "";
    return document.first_child().child(elementName.c_str()).text().get();
}

// An empty value is refused, so this cannot be used to clear a text.
bool IQNFileUtil::setNodeValueToXml(const std::string& elementName, const std::string& value,
                                    const std::string& xmlFile) {
    if (elementName.empty() || value.empty() || xmlFile.empty()) return false;
    engine::FileUtils* files = fileUtils();
    std::string text = files->readTextFile(xmlFile);
    if (text.empty()) return false;

    velengine::TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        engine::log("FILE: %s\tLINE: %d\tPROCESS_ERROR(%s)\tFUNCTION: %s\n", "src\\utils\\IQNFileUtil", 218,
                    "!doc.Error()", "IQNFileUtil::setNodeValueToXml");
        return false;
    }
    velengine::TiXmlElement* root = document.RootElement();
    velengine::TiXmlElement* element = root ? root->FirstChildElement(elementName.c_str()) : nullptr;
    if (!element) return false;
    const char* current = element->GetText();
    // False here also means the file already holds the value, so callers should not take it as a
    // failed save.
    if (!current || value == current) return false;
    // GetText gave a text, so the first child is a text node and setting its value replaces the
    // content, not a nested element's name.
    element->FirstChild()->SetValue(value.c_str());

    // The real path is needed because the temporary file's name is built from it.
    std::string path = files->resolvePath(xmlFile);
    if (path.empty()) return false;
    return saveReplacing(document, path);
}
