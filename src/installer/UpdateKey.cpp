/*
 * Turns hexadecimal text into an Ed25519 public key and checks a signature over a message with
 * libcrypto. The check tests the signature's length, imports the key, sets up a context and
 * verifies in one call; each failure leaves through one lambda that clears libcrypto's error queue
 * and passes on the reason.
 */
#include "src/installer/UpdateKey.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "src/installer/RecordFields.h"

namespace engine::extension {

namespace {

constexpr std::size_t kSignatureSize = 64;

// These deleters let unique_ptr release libcrypto's objects on every return path.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<Ed25519PublicKey> parseUpdateKey(const std::string& text) {
    return parseHex32(text, HexCase::Any);
}

bool verifyEd25519(const std::string& message, const std::string& signature, const Ed25519PublicKey& key,
                   std::string* why) {
    auto failed = [why](std::string reason) {
        // What libcrypto queued on the way must not surface in an unrelated
        // later call on this thread.
        ERR_clear_error();
        if (why) *why = std::move(reason);
        return false;
    };
    if (signature.size() != kSignatureSize) {
        return failed("the signature is " + std::to_string(signature.size()) + " bytes, not " +
                      std::to_string(kSignatureSize));
    }
    std::unique_ptr<EVP_PKEY, KeyFree> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!publicKey) return failed("libcrypto refused the public key");
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing and takes no separate
    // digest.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return failed("libcrypto refused the public key");
    const int verdict = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // The result can also be negative on an error, so only exactly 1 counts as a match.
    if (verdict != 1) return failed("the signature does not match the text under the update key");
    return true;
}

}  // namespace engine::extension
