#pragma once

// Ed25519 through libsodium: the keys and signatures of the update feed, and
// the strict Base64 form they are written in (Info.json's public key, the
// feed's ".sig" file, the release tool's secret-key file).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::updates {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;
// libsodium's form: the 32-byte seed followed by the public key.
using SecretKey = std::array<std::uint8_t, 64>;

// Standard Base64 as a strict decoder reads it: whole groups of four, padding
// only at the end, no white space or other characters, unused bits zero (the
// encoder's own form), and exactly `length` bytes once decoded. Nothing
// otherwise.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text,
                                                                    std::size_t length);
[[nodiscard]] std::string encodeBase64(const std::uint8_t* bytes, std::size_t length);

template <std::size_t N>
[[nodiscard]] std::optional<std::array<std::uint8_t, N>> decodeBase64Array(std::string_view text) {
    const auto bytes = decodeBase64(text, N);
    if (!bytes)
        return std::nullopt;
    std::array<std::uint8_t, N> array{};
    std::copy(bytes->begin(), bytes->end(), array.begin());
    return array;
}

template <std::size_t N>
[[nodiscard]] std::string encodeBase64(const std::array<std::uint8_t, N>& bytes) {
    return encodeBase64(bytes.data(), N);
}

// Whether `signature` is the key's signature over exactly these bytes.
[[nodiscard]] bool verifySignature(std::string_view message, const Signature& signature,
                                   const PublicKey& key);

// For the release tool: a fresh key pair, and signing with its secret half.
struct KeyPair {
    PublicKey publicKey;
    SecretKey secretKey;
};
[[nodiscard]] KeyPair makeKeyPair();
[[nodiscard]] Signature sign(std::string_view message, const SecretKey& key);
// The public half kept inside a secret key.
[[nodiscard]] PublicKey publicKeyOf(const SecretKey& key);

// The signature file's text: Base64 of the 64 bytes, one line. A final line
// break (as editors and `echo` add) is accepted when reading.
[[nodiscard]] std::string signatureText(const Signature& signature);
[[nodiscard]] std::optional<Signature> parseSignatureText(std::string_view text);

}  // namespace tessary::updates
