/*
 * Resolves the launcher's package settings from an environment lookup laid over compiled-in
 * values. The private constructor does all the parsing, and both the default constructor and
 * read() go through it; the other methods only work from what it stored. A bad value throws
 * nothing: it ends as an empty URL, an empty optional or a problem text, beside flags that
 * remember whether the environment supplied the setting. An empty url_ marks an unusable host, and
 * the manifest and signature URLs depend on it too.
 */
#include "src/installer/PackageSettings.h"

#include <cstdio>

#include "src/installer/PackageHostRule.h"
#include "src/installer/RecordFields.h"

#ifndef LORNFELL_PACKAGE_HOST
#define LORNFELL_PACKAGE_HOST ""
#endif
#ifndef LORNFELL_PACKAGE_SHA256
#define LORNFELL_PACKAGE_SHA256 ""
#endif
#ifndef LORNFELL_UPDATE_KEY
#define LORNFELL_UPDATE_KEY ""
#endif

namespace engine::extension {

namespace {

constexpr const char* kPackagePath = "/vivizizov/1982/lorn_20230317.zip";
constexpr const char* kManifestPath = "/vivizizov/1982/lorn_update.txt";
constexpr const char* kSignatureSuffix = ".sig";
constexpr long long kMaxLowSpeedTimeMs = 3600 * 1000;
constexpr long long kMaxRetryBaseMs = 60 * 1000;

bool allDigits(const std::string& text) {
    // The emptiness test matters because find_first_not_of also returns npos for "", which would
    // then reach std::stoll and throw.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Milliseconds in "<seconds>[.<up to three decimals>]"; none for anything
// else. Read by hand: the locale must not decide what a dot means.
std::optional<long long> secondsAsMilliseconds(const std::string& text) {
    // Without a dot, npos makes substr take the whole text. "5." and ".5" each leave one part
    // empty and are refused.
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string("0") : text.substr(dot + 1);
    // Seven digits keep both std::stoll and the multiplication in range: 9999999 becomes
    // 9999999000 ms.
    if (!allDigits(whole) || !allDigits(fraction) || whole.size() > 7 || fraction.size() > 3)
        return std::nullopt;
    long long milliseconds = std::stoll(whole) * 1000;
    // The first decimal is worth 100 ms: "0.25" adds 2 * 100 and 5 * 10, giving 250. After three
    // digits the scale is 0, so a fourth would be lost silently; hence the length limit above.
    long long scale = 100;
    for (char digit : fraction) {
        milliseconds += (digit - '0') * scale;
        scale /= 10;
    }
    return milliseconds;
}

std::string secondsText(std::chrono::milliseconds time) {
    char text[32];
    // %g drops trailing zeros, so 10000 ms reads "10 s" and 300 ms reads "0.3 s".
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(time.count()) / 1000.0);
    return text;
}

std::string originText(bool fromEnvironment, const char* name) {
    return fromEnvironment ? std::string(" (from ") + name + ")" : std::string(" (built in)");
}

}  // namespace

// A lookup that finds nothing sends every setting down its built-in path.
PackageSettings::PackageSettings() : PackageSettings([](const char*) { return std::nullopt; }) {}

PackageSettings PackageSettings::read(const Lookup& environment) {
    return PackageSettings(environment);
}

PackageSettings::PackageSettings(const Lookup& environment) {
    // The environment wins over the value the build baked in, even when empty.
    const std::optional<std::string> host = environment(kHostVariable);
    // Presence decides the origin, not content: a variable set to "" still counts as coming from
    // the environment.
    hostFromEnvironment_ = host.has_value();
    host_ = host.value_or(LORNFELL_PACKAGE_HOST);
    hostProblem_ = hostProblem(host_);
    if (hostProblem_.empty()) url_ = "http://" + host_ + kPackagePath;

    const std::optional<std::string> digest = environment(kDigestVariable);
    digestFromEnvironment_ = digest.has_value();
    digestText_ = digest.value_or(LORNFELL_PACKAGE_SHA256);
    // A failed parse leaves digest_ empty while digestText_ keeps the input, which is how
    // describe() tells "malformed" from "none".
    digest_ = parseDigest(digestText_);

    const std::optional<std::string> key = environment(kUpdateKeyVariable);
    updateKeyFromEnvironment_ = key.has_value();
    const std::string keyText = key.value_or(LORNFELL_UPDATE_KEY);
    // An empty key counts as not given, so it leaves no problem text and describe() stays silent
    // about it.
    if (!keyText.empty()) {
        updateKey_ = parseUpdateKey(keyText);
        if (!updateKey_) {
            updateKeyProblem_ = std::string(kUpdateKeyVariable) + " is not 64 hexadecimal digits (" +
                                std::to_string(keyText.size()) + " characters); updates are off";
        }
    }

    if (const std::optional<std::string> text = environment(kLowSpeedTimeVariable)) {
        const std::optional<long long> milliseconds = secondsAsMilliseconds(*text);
        // The lower bound refuses "0" and "0.000", which parse to 0; "3600.001" gives 3600001 and
        // fails the upper one.
        if (milliseconds && *milliseconds >= 1 && *milliseconds <= kMaxLowSpeedTimeMs) {
            lowSpeedTime_ = std::chrono::milliseconds(*milliseconds);
            lowSpeedTimeFromEnvironment_ = true;
        } else {
            paceProblems_.push_back(std::string(kLowSpeedTimeVariable) + " is ignored: \"" + *text +
                                    "\" is not a number of seconds from 0.001 to 3600 with at most three "
                                    "decimals; the default of " +
                                    secondsText(kDefaultLowSpeedTime) + " applies");
        }
    }
    if (const std::optional<std::string> text = environment(kRetryBaseVariable)) {
        // Six digits cannot overflow std::stoll. Text that fails the test becomes 0, which the
        // range check below refuses just like a literal "0".
        const long long milliseconds = allDigits(*text) && text->size() <= 6 ? std::stoll(*text) : 0;
        if (milliseconds >= 1 && milliseconds <= kMaxRetryBaseMs) {
            retryBase_ = std::chrono::milliseconds(milliseconds);
            retryBaseFromEnvironment_ = true;
        } else {
            paceProblems_.push_back(
                std::string(kRetryBaseVariable) + " is ignored: \"" + *text +
                "\" is not a whole number of milliseconds from 1 to 60000; the default of " +
                std::to_string(kDefaultRetryBase.count()) + " ms applies");
        }
    }
}

std::string PackageSettings::hostProblem(const std::string& host) {
    return extension::packageHostProblem(host);
}

std::string PackageSettings::describe() const {
    std::string text = "Package host ";
    // A refused host is not repeated: it may carry a credential.
    text += host_.empty() ? "none" : hostProblem_.empty() ? host_ : "refused";
    text += originText(hostFromEnvironment_, kHostVariable);
    text += "; package digest ";
    text += digestText_.empty() ? "none" : digest_ ? digestText_ : "malformed";
    text += originText(digestFromEnvironment_, kDigestVariable);
    // Said only when one is given, so that a launcher without updates logs
    // what it always did.
    if (updateKey_ || !updateKeyProblem_.empty()) {
        text += "; update key ";
        text += updateKey_ ? "set" : "malformed";
        text += originText(updateKeyFromEnvironment_, kUpdateKeyVariable);
    }
    return text;
}

std::string PackageSettings::manifestUrl() const {
    return urlOfPath(kManifestPath);
}

std::string PackageSettings::signatureUrl() const {
    return urlOfPath(std::string(kManifestPath) + kSignatureSuffix);
}

std::string PackageSettings::urlOfPath(const std::string& path) const {
    // Tests url_ rather than host_, so a refused host never ends up in a URL. The path is appended
    // unchanged and must bring its own leading slash.
    return url_.empty() ? std::string() : "http://" + host_ + path;
}

std::string PackageSettings::describePace() const {
    // One accepted variable is enough to print both values, each with its own origin.
    if (!lowSpeedTimeFromEnvironment_ && !retryBaseFromEnvironment_) return std::string();
    return "Low-speed time " + secondsText(lowSpeedTime_) +
           originText(lowSpeedTimeFromEnvironment_, kLowSpeedTimeVariable) + "; retry pace base " +
           std::to_string(retryBase_.count()) + " ms" +
           originText(retryBaseFromEnvironment_, kRetryBaseVariable);
}

std::optional<Sha256Digest> PackageSettings::parseDigest(const std::string& text) {
    return parseHex32(text, HexCase::Any);
}

}  // namespace engine::extension
