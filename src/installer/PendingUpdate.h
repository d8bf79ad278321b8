#pragma once

#include <optional>
#include <string>

#include "src/installer/UpdateManifest.h"

namespace engine::extension {

// The accepted manifest whose download is under way, kept in
// folder + ".lornfell-pending-update" as the manifest's text exactly as it was
// verified, so that a partial or complete download found at the next start is
// checked against the digest it was fetched for. It is parsed again, not
// verified again (it was verified before it was written), and its expiry is
// not checked: a download that began in time may finish later.

// None when absent (*why, when given, is then left empty: nothing is wrong)
// or when it cannot be read or does not parse (*why says what and why).
std::optional<UpdateManifest> readPendingUpdate(const std::string& folder, std::string* why = nullptr);

// Writes manifestText through ".lornfell-pending-update.new" renamed into
// place, never following a link; refuses a text that does not parse, which
// could never be read back. False with *why.
bool writePendingUpdate(const std::string& folder, const std::string& manifestText, std::string* why);

// Absent is fine.
bool removePendingUpdate(const std::string& folder, std::string* why);

}  // namespace engine::extension
