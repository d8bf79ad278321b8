#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/installer/Sha256Digest.h"
#include "src/installer/UpdateKey.h"

namespace engine::extension {

// How this launcher fetches and accepts its package, read once at start
// (src/main.cpp) and passed down by value to the scene and the package
// manager; nothing below main looks at the environment for them.
//
// The two values a deploying studio supplies: the host that serves the game
// package (host name with an optional port) and the SHA-256 digest published
// with the package, as 64 hexadecimal digits. Both are baked in at build time
// (LORNFELL_PACKAGE_HOST, LORNFELL_PACKAGE_SHA256) and environment variables
// of the same names override them, even when empty.
//
// One more is opt-in: LORNFELL_UPDATE_KEY, the studio's Ed25519 public key
// as 64 hexadecimal digits (baked in or from the environment the same way).
// With it the launcher looks for a signed update manifest next to the
// package (manifestUrl, signatureUrl) before it starts an installed game;
// without it, or with a malformed one, it never does.
//
// Two more only set the pace, for tests that cannot wait for the real one:
// LORNFELL_LOW_SPEED_TIME (seconds, up to three decimals; the window over
// which a transfer below 1 KiB/s is given up, 10 s by default) and
// LORNFELL_RETRY_BASE_MS (the first pause between attempts, which doubles
// with each failure in a row up to 60 s; 1000 ms by default). A value that
// is not taken leaves the default and is named in paceProblems().
class PackageSettings {
public:
    // A variable's value, or none when it is not set.
    using Lookup = std::function<std::optional<std::string>(const char* name)>;

    static constexpr const char* kHostVariable = "LORNFELL_PACKAGE_HOST";
    static constexpr const char* kDigestVariable = "LORNFELL_PACKAGE_SHA256";
    static constexpr const char* kLowSpeedTimeVariable = "LORNFELL_LOW_SPEED_TIME";
    static constexpr const char* kRetryBaseVariable = "LORNFELL_RETRY_BASE_MS";
    static constexpr const char* kUpdateKeyVariable = "LORNFELL_UPDATE_KEY";
    static constexpr std::chrono::milliseconds kDefaultLowSpeedTime{10000};
    static constexpr std::chrono::milliseconds kDefaultRetryBase{1000};

    // The built-in values alone, as with an empty environment.
    PackageSettings();
    // Every setting from `environment` over the built-in values.
    static PackageSettings read(const Lookup& environment);

    const std::string& packageHost() const { return host_; }
    // "http://" + host + the package's path; empty when the host is missing
    // or refused (see packageHostProblem).
    const std::string& packageUrl() const { return url_; }
    // Why packageUrl() is empty, naming the setting; empty when it is not.
    const std::string& packageHostProblem() const { return hostProblem_; }
    // The digest text as configured (may be malformed or empty).
    const std::string& expectedDigestText() const { return digestText_; }
    // The parsed digest; none when the setting is not exactly 64 hex digits.
    const std::optional<Sha256Digest>& expectedDigest() const { return digest_; }

    // The update key; none when unset or malformed (see updateKeyProblem).
    const std::optional<Ed25519PublicKey>& updateKey() const { return updateKey_; }
    // Why a key that was given is not used; empty when none was given or it is used.
    const std::string& updateKeyProblem() const { return updateKeyProblem_; }
    // Where the signed manifest and its signature are published: next to the
    // package on the package host. Empty without a usable host.
    std::string manifestUrl() const;
    std::string signatureUrl() const;
    // The URL of a package path a manifest names, on the package host.
    std::string urlOfPath(const std::string& path) const;

    std::chrono::milliseconds lowSpeedTime() const { return lowSpeedTime_; }
    std::chrono::milliseconds retryBase() const { return retryBase_; }
    // One text per pace variable that was set but not taken, saying why.
    const std::vector<std::string>& paceProblems() const { return paceProblems_; }

    // One line for the log: both package values in effect and where each
    // comes from, "Package host <host> (built in); package digest <hex>
    // (from LORNFELL_PACKAGE_SHA256)". A refused host reads "refused",
    // never its text; a missing value reads "none".
    std::string describe() const;
    // "Low-speed time 0.3 s (from LORNFELL_LOW_SPEED_TIME); retry pace base
    // 1000 ms (built in)" when either pace variable was taken; empty when
    // both are the defaults, so an ordinary start logs what it always did.
    std::string describePace() const;

    // See packageHostProblem in PackageHostRule.h.
    static std::string hostProblem(const std::string& host);
    static std::optional<Sha256Digest> parseDigest(const std::string& text);

private:
    explicit PackageSettings(const Lookup& environment);

    std::string host_;
    bool hostFromEnvironment_ = false;
    std::string url_;
    std::string hostProblem_;
    std::string digestText_;
    bool digestFromEnvironment_ = false;
    std::optional<Sha256Digest> digest_;
    std::optional<Ed25519PublicKey> updateKey_;
    bool updateKeyFromEnvironment_ = false;
    std::string updateKeyProblem_;
    std::chrono::milliseconds lowSpeedTime_ = kDefaultLowSpeedTime;
    bool lowSpeedTimeFromEnvironment_ = false;
    std::chrono::milliseconds retryBase_ = kDefaultRetryBase;
    bool retryBaseFromEnvironment_ = false;
    std::vector<std::string> paceProblems_;
};

}  // namespace engine::extension
