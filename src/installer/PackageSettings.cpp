#include "src/installer/PackageSettings.h"

#include <cstdlib>

#ifndef LORNFELL_PACKAGE_HOST
#define LORNFELL_PACKAGE_HOST ""
#endif
#ifndef LORNFELL_PACKAGE_SHA256
#define LORNFELL_PACKAGE_SHA256 ""
#endif

namespace engine::extension {

namespace {

constexpr const char* kPackagePath = "/vivizizov/1982/lorn_20230317.zip";

// The environment wins over the value the build baked in, even when empty.
std::string setting(const char* name, const char* builtIn) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string(builtIn);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PackageSettings::packageHost() { return setting("LORNFELL_PACKAGE_HOST", LORNFELL_PACKAGE_HOST); }

std::string PackageSettings::packageUrl() {
    std::string host = packageHost();
    if (host.empty()) return std::string();
    return "http://" + host + kPackagePath;
}

std::string PackageSettings::expectedDigestText() {
    return setting("LORNFELL_PACKAGE_SHA256", LORNFELL_PACKAGE_SHA256);
}

std::optional<Sha256Digest> PackageSettings::expectedDigest() { return parseDigest(expectedDigestText()); }

std::optional<Sha256Digest> PackageSettings::parseDigest(const std::string& text) {
    Sha256Digest digest{};
    if (text.size() != digest.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = hexValue(text[2 * i]);
        int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return digest;
}

}  // namespace engine::extension
