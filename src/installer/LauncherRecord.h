#pragma once

#include <string>

namespace engine::extension {

// The small text records the launcher keeps in the install folder (names
// starting with ".lornfell-", which no package may take). They are read and
// replaced through the folder's handle, so a link put at a record's name is
// never followed: reading one fails, writing replaces the link itself.

enum class RecordRead {
    Read,
    Absent,
    Failed,  // there, but not a regular file, too large or unreadable
};

// The whole record folder + name (folder ends with '/'); on anything but Read
// *why says what and why.
RecordRead readLauncherRecord(const std::string& folder, const std::string& name, std::string* text,
                              std::string* why);

// Replaces the record with text: written to name + ".new", put on the disk and
// renamed over name, so a crash leaves the old record or the new one, never
// half of one. False with *why.
bool writeLauncherRecord(const std::string& folder, const std::string& name, const std::string& text,
                         std::string* why);

// Removes the record; one that is absent is fine.
bool removeLauncherRecord(const std::string& folder, const std::string& name, std::string* why);

}  // namespace engine::extension
