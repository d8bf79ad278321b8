/*
 * Reads a signed text of six lines, each a key, one space and a value, into an UpdateManifest, and
 * converts its expiry time to seconds since 1970 and back. verifiedManifest() checks the signature
 * over the raw text first, then parses it, then compares the expiry with the time given. parse()
 * takes the lines in a fixed order through a LineReader, which holds the position, the line number
 * and the problem found. The first failure ends the parse, and no partly filled manifest is
 * returned.
 */
#include "src/installer/UpdateManifest.h"

#include <cstdio>

#include "src/installer/RecordFields.h"

namespace engine::extension {

namespace {

constexpr const char kFormatTag[] = "lornfell-update";
constexpr const char kFormatVersion[] = "1";
constexpr std::size_t kMaxPackagePath = 512;
constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, with
// the calendar's own arithmetic: the C library's time functions would bring
// in the local time zone or differ between systems.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Counts years from March, so that a leap day falls at the end of its year; January and
    // February belong to the year before.
    year -= month <= 2;
    // An era is 400 years, or 146097 days. Taking off 399 first makes the division round down for
    // negative years: -1 gives -400 / 400 = -1, not 0.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // for March to June.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 the year is 1969, so
    // era 4 and day 135080 of it: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// The inverse of daysFromCivil(), with the same March-based years and the same rounding down for
// negative input; 0 gives 1970-01-01.
void civilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on an era's final day:
    // 146096 becomes 145999, which gives year 399 and not 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

// month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
unsigned daysInMonth(unsigned year, unsigned month) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The digits of text from position start, count of them, or -1.
int digitsAt(const std::string& text, std::size_t start, std::size_t count) {
    int value = 0;
    for (std::size_t i = start; i < start + count; ++i) {
        // There is no bounds test here: parseTime() has already made sure of the 20 characters. A
        // sign is refused like any other non-digit, so -1 cannot be mistaken for a parsed value.
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<int64_t> parseTime(const std::string& text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // The order matters: year and month are tested before daysInMonth() uses them. A -1 from
    // digitsAt() fails the lower bound of its field. Second 60 is refused, so a leap second cannot
    // be written.
    if (year < 0 || month < 1 || month > 12 || day < 1 ||
        day > static_cast<int>(daysInMonth(static_cast<unsigned>(year), static_cast<unsigned>(month))) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // The day count is 64 bits wide, which makes the whole sum so. 1970-01-02T01:00:00Z gives
    // 86400 + 3600 = 90000.
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kSecondsPerDay +
           hour * 3600 + minute * 60 + second;
}

// Empty when path is an acceptable package path, else what is wrong with it.
std::string packagePathProblem(const std::string& path) {
    if (path.size() > kMaxPackagePath)
        return "the package path is longer than " + std::to_string(kMaxPackagePath) + " bytes";
    // The empty test must come first, as path[0] and back() below need at least one character.
    if (path.empty() || path[0] != '/') return "the package path does not start with '/'";
    if (path.back() == '/') return "the package path ends in '/', not naming a file";
    // The set has no %, ? or #, so the path cannot carry an escape, a query or a fragment.
    for (char c : path) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '~' || c == '/' || c == '-';
        if (!allowed) return "the package path holds a character other than A-Z a-z 0-9 . _ ~ / -";
    }
    // Matches two dots anywhere, so a name such as a..b is refused too, not just a parent folder
    // step.
    if (path.find("..") != std::string::npos) return "the package path holds \"..\"";
    if (path.find("//") != std::string::npos) return "the package path holds \"//\"";
    return {};
}

// Reads the manifest's lines in their one order; the first problem ends it.
class LineReader {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit LineReader(const std::string& text) : text_(text) {}

    // The value of the next line, which must be key followed by one space
    // and a value without spaces.
    std::optional<std::string> next(const char* key) {
        // Counted before anything can fail, so that a missing line is reported under the number it
        // would have had.
        ++line_;
        if (position_ == text_.size()) return fail("missing, \"" + std::string(key) + " ...\" expected");
        const std::size_t end = text_.find('\n', position_);
        // The last line needs its line break too, so a text cut off within a line is refused.
        if (end == std::string::npos) return fail("does not end in a line break");
        const std::string line = text_.substr(position_, end - position_);
        position_ = end + 1;
        if (line.find('\r') != std::string::npos) return fail("holds a carriage return");
        const std::size_t space = line.find(' ');
        // Without a space, found is the whole line, so a wrong key is reported before a missing
        // value.
        const std::string found = line.substr(0, space);
        if (found != key)
            return fail("\"" + std::string(key) + " ...\" expected, found " + shownValue(found));
        if (space == std::string::npos) return fail("has no value after \"" + std::string(key) + "\"");
        const std::string value = line.substr(space + 1);
        if (value.empty()) return fail("has no value after \"" + std::string(key) + "\"");
        // Catches a doubled or trailing space as well: after the first space is cut, the other is
        // still in value.
        if (value.find(' ') != std::string::npos) return fail("has more than one space-separated value");
        return value;
    }

    // Even one extra blank line counts as text here. The line number is raised first, so that the
    // message points at the surplus line.
    bool atEnd() {
        if (position_ == text_.size()) return true;
        ++line_;
        return refuse("unexpected text after the last line");
    }

    // Records the problem on the line just read; returns none to end the
    // caller's step too.
    std::nullopt_t fail(const std::string& what) {
        problem_ = "line " + std::to_string(line_) + ": " + what;
        return std::nullopt;
    }

    // The same for a value the caller found wrong; false to return.
    bool refuse(const std::string& what) {
        fail(what);
        return false;
    }

    const std::string& problem() const { return problem_; }

private:
    const std::string& text_;
    std::size_t position_ = 0;
    int line_ = 0;
    std::string problem_;
};

}  // namespace

std::optional<UpdateManifest> UpdateManifest::parse(const std::string& text, std::string* why) {
    LineReader lines(text);
    UpdateManifest manifest;
    // A lambda, so that each step can leave with a plain false while the reason is handed to *why
    // in one place below.
    auto parsed = [&]() -> bool {
        const std::optional<std::string> tag = lines.next(kFormatTag);
        if (!tag) return false;
        // Compared as text, not as a number, so "01" is refused as well.
        if (*tag != kFormatVersion)
            return lines.refuse("format version " + shownValue(*tag) + " is not " + kFormatVersion);

        const std::optional<std::string> version = lines.next("version");
        if (!version) return false;
        const std::optional<uint64_t> versionValue = parseDecimal(*version);
        if (!versionValue)
            return lines.refuse("version " + shownValue(*version) + " is not a decimal number in 64 bits");
        if (*versionValue == 0) return lines.refuse("version 0 is not a version; they start at 1");
        manifest.version = *versionValue;

        const std::optional<std::string> package = lines.next("package");
        if (!package) return false;
        const std::string pathProblem = packagePathProblem(*package);
        if (!pathProblem.empty()) return lines.refuse(pathProblem);
        manifest.packagePath = *package;

        const std::optional<std::string> size = lines.next("size");
        if (!size) return false;
        const std::optional<uint64_t> sizeValue = parseDecimal(*size);
        if (!sizeValue)
            return lines.refuse("size " + shownValue(*size) + " is not a decimal number in 64 bits");
        if (*sizeValue == 0) return lines.refuse("size 0: a package is never empty");
        manifest.size = *sizeValue;

        const std::optional<std::string> sha256 = lines.next("sha256");
        if (!sha256) return false;
        const std::optional<Sha256Digest> digest = parseLowerHexDigest(*sha256);
        if (!digest) return lines.refuse("sha256 is not 64 lower-case hexadecimal digits");
        manifest.sha256 = *digest;

        const std::optional<std::string> expires = lines.next("expires");
        if (!expires) return false;
        const std::optional<int64_t> moment = parseTime(*expires);
        if (!moment)
            return lines.refuse("expires " + shownValue(*expires) + " is not a valid YYYY-MM-DDTHH:MM:SSZ");
        manifest.expires = *moment;
        return lines.atEnd();
    };
    if (!parsed()) {
        if (why) *why = lines.problem();
        return std::nullopt;
    }
    return manifest;
}

std::optional<UpdateManifest> verifiedManifest(const std::string& text, const std::string& signature,
                                               const Ed25519PublicKey& key, int64_t now, std::string* why) {
    std::string reason;
    // Comes before parsing, so that text the key did not sign is never interpreted here.
    if (!verifyEd25519(text, signature, key, &reason)) {
        if (why) *why = "the manifest's signature does not verify: " + reason;
        return std::nullopt;
    }
    std::optional<UpdateManifest> manifest = UpdateManifest::parse(text, why);
    if (!manifest) return std::nullopt;
    // The expiry second itself is already too late: with expires at 90000, 89999 passes and 90000
    // does not.
    if (now >= manifest->expires) {
        if (why) *why = "the manifest expired at " + manifestTimeText(manifest->expires);
        return std::nullopt;
    }
    return manifest;
}

std::string manifestTimeText(int64_t secondsSinceEpoch) {
    int64_t days = secondsSinceEpoch / kSecondsPerDay;
    int64_t seconds = secondsSinceEpoch % kSecondsPerDay;
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder. -1 gives day
    // 0 and second -1, corrected to day -1 and second 86399: 1969-12-31T23:59:59Z.
    if (seconds < 0) {
        seconds += kSecondsPerDay;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, &year, &month, &day);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month,
                  day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

}  // namespace engine::extension
