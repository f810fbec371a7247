#pragma once

// The update configuration in the bundle's Info.json: the feed's address and
// the public half of the key that signs it.

#include <optional>
#include <string>

#include "core/BundleInfo.h"
#include "updates/Signing.h"

namespace tessary::updates {

struct UpdateConfiguration {
    static constexpr const char* feedKey = "TessaryUpdateFeedURL";
    static constexpr const char* publicKeyKey = "TessaryUpdatePublicKey";

    std::string feedURL;
    PublicKey publicKey{};

    // Nothing unless the feed is an "https" address with a host and neither a
    // user name nor a password, and the key is standard Base64 (padded, no
    // white space) of exactly 32 bytes.
    [[nodiscard]] static std::optional<UpdateConfiguration> read(const core::BundleInfo& bundle);

    // Where the feed's signature is: the feed's address with ".sig" added to
    // its path (a query or fragment stays after it).
    [[nodiscard]] std::string signatureURL() const;
};

}  // namespace tessary::updates
