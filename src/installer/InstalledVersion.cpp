/*
 * Converts between the installed version and its small text record. Reading goes through
 * readLauncherRecord() and then a strict parser, and a failure in either gives the default value
 * with version 0. Writing builds the same one or two lines the parser accepts, so the two sides
 * must change together.
 */
#include "src/installer/InstalledVersion.h"

#include "src/installer/FileDigest.h"
#include "src/installer/LauncherRecord.h"
#include "src/installer/ReasonText.h"
#include "src/installer/RecordFields.h"

namespace engine::extension {

namespace {

constexpr const char kRecord[] = ".lornfell-installed";

std::optional<InstalledVersion> parseRecord(const std::string& text, std::string* problem) {
    InstalledVersion installed;
    std::size_t position = 0;
    int lineNumber = 0;
    auto line = [&](std::string* out) {
        const std::size_t end = text.find('\n', position);
        // A last line without its newline counts as missing, so a record cut off in "version 12"
        // is rejected, not read as a shorter number.
        if (end == std::string::npos) return false;
        *out = text.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        return true;
    };
    std::string current;
    // compare() on a shorter line looks at what is there and reports a difference, so substr(8)
    // below is reached only with the whole prefix present.
    if (!line(&current) || current.compare(0, 8, "version ") != 0) {
        *problem = "line 1 is not \"version N\"";
        return std::nullopt;
    }
    const std::optional<uint64_t> version = parseDecimal(current.substr(8));
    if (!version) {
        *problem = "line 1: the version is not a decimal number in 64 bits";
        return std::nullopt;
    }
    installed.version = *version;
    // The form without a digest: "version 7\n" is 10 characters, and position is 10 after the
    // first line.
    if (position == text.size()) return installed;
    if (!line(&current) || current.compare(0, 7, "sha256 ") != 0) {
        *problem = "line 2 is not \"sha256 HEX\"";
        return std::nullopt;
    }
    installed.sha256 = parseLowerHexDigest(current.substr(7));
    if (!installed.sha256) {
        *problem = "line 2: the digest is not 64 lower-case hexadecimal digits";
        return std::nullopt;
    }
    // Nothing may follow the digest line, not even an empty line.
    if (position != text.size()) {
        *problem = "unexpected text after line 2";
        return std::nullopt;
    }
    return installed;
}

}  // namespace

InstalledVersion readInstalledVersion(const std::string& folder, std::string* why) {
    std::string text;
    std::string reason;
    // An absent record and an unreadable one give the same result; only the reason differs.
    if (readLauncherRecord(folder, kRecord, &text, &reason) != RecordRead::Read) {
        if (why) *why = reason;
        return {};
    }
    std::string problem;
    std::optional<InstalledVersion> installed = parseRecord(text, &problem);
    // A bad second line discards the version from the first as well.
    if (!installed) {
        if (why) *why = quoted(folder + kRecord) + " is malformed: " + problem;
        return {};
    }
    return *installed;
}

bool writeInstalledVersion(const std::string& folder, const InstalledVersion& installed, std::string* why) {
    std::string text = "version " + std::to_string(installed.version) + "\n";
    if (installed.sha256) text += "sha256 " + hexDigest(*installed.sha256) + "\n";
    return writeLauncherRecord(folder, kRecord, text, why);
}

}  // namespace engine::extension
