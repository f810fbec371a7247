#pragma once

// Why an update check, download or installation stopped, with the text the
// user reads. Every refusal of the updater is one of these kinds; the texts
// live in one table (UpdateError.cpp) so each failure reads the same wherever
// it is shown.

#include <string>

namespace tessary::updates {

struct UpdateError {
    enum class Kind {
        offline,           // no connection to the server
        notFound,          // the server has no such file
        serverError,       // another HTTP status
        certificate,       // the server's certificate is not trusted
        insecureRedirect,  // a redirect away from https
        timedOut,
        feedTooLarge,
        archiveTooLarge,
        unsignedFeed,
        badSignature,  // altered, or signed with another key
        unreadableFeed,
        olderFeed,  // older than a feed already accepted
        expiredFeed,
        futureFeed,      // dated ahead of this computer's clock
        archiveDamaged,  // length, digest or contents not as signed
        notABundle,      // the archive does not hold the offered app
        noSpace,
        installFailed,
        noSecureTransport,  // no TLS support on this system
        cancelled,
    };

    Kind kind;
    std::string text;

    // The standard text of the kind; `detail` completes the kinds whose text
    // names something (an HTTP status, a reason from the system).
    [[nodiscard]] static UpdateError make(Kind kind, const std::string& detail = {});

    bool operator==(const UpdateError&) const = default;
};

// The text shown when a new version was installed but did not start, and the
// previous one was put back.
[[nodiscard]] std::string rolledBackText(const std::string& failedVersion,
                                         const std::string& runningVersion);

}  // namespace tessary::updates
