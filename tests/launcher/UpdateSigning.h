#pragma once

// What a studio does to publish an update, done in a test with the openssl
// command line: an Ed25519 key pair, a manifest, its detached signature.
#include <ctime>
#include <string>

#include "tests/launcher/LauncherProcess.h"
#include "tests/support/TempDir.h"

namespace launchertest {

class SigningKey {
public:
    // A new key pair; its private key in dir, named after name.
    SigningKey(const testsupport::TempDir& dir, const std::string& name);
    // The launcher's setting: the raw public key as 64 hexadecimal digits.
    const std::string& publicHex() const { return publicHex_; }
    // The detached signature of text.
    std::string sign(const std::string& text) const;

private:
    const testsupport::TempDir& dir_;
    std::string file_;
    std::string publicHex_;
};

// The manifest of package as version, at path (without its leading '/') on
// the package host, expiring at expires.
std::string manifestText(unsigned version, const std::string& path, const SamplePackage& package,
                         std::time_t expires);

}  // namespace launchertest
