#include "updates/Signing.h"

#include <glib.h>
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tessary::updates {

namespace {

bool isBase64Letter(char c) {
    return g_ascii_isalnum(c) || c == '+' || c == '/';
}

// GLib's decoder skips what it does not know, so the text is checked first.
bool isStrictBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
                       isBase64Letter);
}

// libsodium must be set up once before its first use; later calls return at
// once. It only fails when the system has no source of randomness at all.
void ensureSodium() {
    if (sodium_init() < 0)
        std::abort();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, std::size_t length) {
    if (!isStrictBase64(text))
        return std::nullopt;
    const std::string terminated(text);
    gsize decodedLength = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(
        g_base64_decode(terminated.c_str(), &decodedLength), &g_free);
    if (!bytes || decodedLength != length)
        return std::nullopt;
    // The last letter before the padding has bits that no byte uses; any
    // value there decodes alike ("QQ==" and "QR==" are both "A"). Only the
    // form the encoder writes is taken, so one key or signature has one text.
    if (encodeBase64(bytes.get(), decodedLength) != text)
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes.get(), bytes.get() + decodedLength);
}

std::string encodeBase64(const std::uint8_t* bytes, std::size_t length) {
    std::unique_ptr<gchar, decltype(&g_free)> text(g_base64_encode(bytes, length), &g_free);
    return text.get();
}

bool verifySignature(std::string_view message, const Signature& signature, const PublicKey& key) {
    ensureSodium();
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

KeyPair makeKeyPair() {
    ensureSodium();
    KeyPair pair{};
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

Signature sign(std::string_view message, const SecretKey& key) {
    ensureSodium();
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.data());
    return signature;
}

PublicKey publicKeyOf(const SecretKey& key) {
    ensureSodium();
    PublicKey publicKey{};
    crypto_sign_ed25519_sk_to_pk(publicKey.data(), key.data());
    return publicKey;
}

std::string signatureText(const Signature& signature) {
    return encodeBase64(signature) + "\n";
}

std::optional<Signature> parseSignatureText(std::string_view text) {
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);
    return decodeBase64Array<64>(text);
}

}  // namespace tessary::updates
