/*
 * Stores one update manifest as text in a launcher record in the given folder. Writing and reading
 * both run the text through the same parser, so a text it rejects is neither stored nor returned.
 */
#include "src/installer/PendingUpdate.h"

#include "src/installer/LauncherRecord.h"
#include "src/installer/ReasonText.h"

namespace engine::extension {

namespace {

constexpr const char kRecord[] = ".lornfell-pending-update";

}  // namespace

std::optional<UpdateManifest> readPendingUpdate(const std::string& folder, std::string* why) {
    std::string text;
    std::string reason;
    const RecordRead read = readLauncherRecord(folder, kRecord, &text, &reason);
    if (read != RecordRead::Read) {
        // Both cases return none; only the emptied *why tells a caller that nothing was pending.
        if (why) *why = read == RecordRead::Absent ? std::string() : reason;
        return std::nullopt;
    }
    std::optional<UpdateManifest> manifest = UpdateManifest::parse(text, &reason);
    if (!manifest && why) *why = quoted(folder + kRecord) + " does not parse: " + reason;
    return manifest;
}

bool writePendingUpdate(const std::string& folder, const std::string& manifestText, std::string* why) {
    std::string reason;
    if (!UpdateManifest::parse(manifestText, &reason)) {
        if (why)
            *why = "not writing " + quoted(folder + kRecord) + ": the manifest does not parse: " + reason;
        return false;
    }
    // The caller's text is stored as given; the parse above serves only as a check.
    return writeLauncherRecord(folder, kRecord, manifestText, why);
}

bool removePendingUpdate(const std::string& folder, std::string* why) {
    return removeLauncherRecord(folder, kRecord, why);
}

}  // namespace engine::extension
