/*
 * Makes update manifests and signatures for tests by running the openssl command line through the
 * shell. A key pair is made once and its public half kept as text; each signing then passes its
 * input and result through two files of fixed names in the key's folder, so a later signature
 * overwrites an earlier one's files.
 */
#include "tests/launcher/UpdateSigning.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/FileHelpers.h"

namespace launchertest {

namespace {

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

std::string utcTime(std::time_t when) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&when));
    return text;
}

}  // namespace

SigningKey::SigningKey(const testsupport::TempDir& dir, const std::string& name)
    : dir_(dir), file_(dir.file(name + ".pem")) {
    EXPECT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out '" + file_ + "' 2>/dev/null").c_str()),
              0);
    // The DER form of an Ed25519 public key ends with its 32 raw bytes; od prints each as two
    // digits, which gives the 64 checked below.
    publicHex_ = run("openssl pkey -in '" + file_ +
                     "' -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \\n'");
    EXPECT_EQ(publicHex_.size(), 64u) << publicHex_;
}

std::string SigningKey::sign(const std::string& text) const {
    const std::string in = dir_.file("to-sign.txt"), out = dir_.file("signature.bin");
    testsupport::writeFile(in, text);
    // Ed25519 signs the message itself, not a digest made beforehand, hence -rawin.
    EXPECT_EQ(std::system(
                  ("openssl pkeyutl -sign -rawin -inkey '" + file_ + "' -in '" + in + "' -out '" + out + "'")
                      .c_str()),
              0);
    return testsupport::readFile(out);
}

std::string manifestText(unsigned version, const std::string& path, const SamplePackage& package,
                         std::time_t expires) {
    return "lornfell-update 1\nversion " + std::to_string(version) + "\npackage /" + path + "\nsize " +
           std::to_string(package.bytes.size()) + "\nsha256 " + package.sha256 + "\nexpires " +
           utcTime(expires) + "\n";
}

}  // namespace launchertest
