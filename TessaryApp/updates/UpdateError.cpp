/*
 * Maps each failure kind to the fixed sentence the user reads. Only serverError, unreadableFeed
 * and installFailed put the caller's detail into their text; every other kind ignores it.
 * rolledBackText builds the separate notice for a new version that did not start and was replaced
 * by the one now running.
 */
#include "updates/UpdateError.h"

namespace tessary::updates {

// Each case returns a brace-initialised UpdateError whose kind is the one passed in, so two errors
// compare equal exactly when the kind and the finished text match.
UpdateError UpdateError::make(Kind kind, const std::string& detail) {
    using K = Kind;
    switch (kind) {
        case K::offline:
            return {kind,
                    "Tessary could not reach the update server. Check your internet connection "
                    "and try again."};
        case K::notFound:
            return {kind,
                    "The update server does not have the update Tessary asked for. Try again "
                    "later."};
        case K::serverError:
            return {kind,
                    "The update server answered with an error (" + detail + "). Try again later."};
        case K::certificate:
            return {kind,
                    "Tessary could not verify the update server's identity, so it did not "
                    "download anything. Check this computer's date and time, then try again."};
        case K::insecureRedirect:
            return {kind,
                    "The update server sent Tessary to an address that is not secure, so Tessary "
                    "did not follow it."};
        case K::timedOut:
            return {kind,
                    "The update server took too long to answer. Check your internet connection "
                    "and try again."};
        case K::feedTooLarge:
            return {kind, "The update feed is larger than Tessary accepts, so it was not read."};
        case K::archiveTooLarge:
            return {kind, "The update is larger than Tessary accepts, so it was not downloaded."};
        case K::unsignedFeed:
            return {kind, "The update feed is not signed, so Tessary did not trust it."};
        case K::badSignature:
            return {kind,
                    "The update feed's signature is not valid for this app, so Tessary did not "
                    "trust it."};
        case K::unreadableFeed:
            // A period is added after the detail. For example, "missing version" gives "The update
            // feed could not be read: missing version."
            return {kind, "The update feed could not be read: " + detail + "."};
        case K::olderFeed:
            return {kind,
                    "The update feed is older than one Tessary has already seen, so Tessary did "
                    "not trust it."};
        case K::expiredFeed:
            return {kind,
                    "The update feed has expired, so Tessary did not trust it. Try again later."};
        case K::futureFeed:
            return {kind,
                    "The update feed is dated in the future, so Tessary did not trust it. Check "
                    "this computer's date and time, then try again."};
        case K::archiveDamaged:
            return {kind,
                    "The downloaded update is damaged, so Tessary did not install it. Try "
                    "again."};
        case K::notABundle:
            return {kind,
                    "The downloaded update does not hold the offered version of Tessary, so "
                    "Tessary did not install it."};
        case K::noSpace:
            return {kind,
                    "There is not enough free disk space for the update. Free some space and try "
                    "again."};
        case K::installFailed:
            // Updater::install passes "the app cannot relaunch itself" here when no relaunch
            // function was given, which reads "Tessary could not install the update: the app
            // cannot relaunch itself. Your installed version was not changed."
            return {kind, "Tessary could not install the update: " + detail +
                              ". Your installed version was not changed."};
        case K::noSecureTransport:
            return {kind,
                    "Tessary cannot check for updates because this system has no TLS support. "
                    "Install the glib-networking package and open Tessary again."};
        case K::cancelled:
            return {kind, "The update was cancelled."};
    }
    // Every named kind returns above, so this is reached only for a value outside the enumeration,
    // such as one cast from an integer; the detail then becomes the whole text.
    return {kind, detail};
}

// Updater::start passes the version stored under the rolled-back key and the app's own version.
// For example, "2.1" and "2.0" give "Tessary 2.1 did not start, so Tessary 2.0 was put back. Try
// the update again later."
std::string rolledBackText(const std::string& failedVersion, const std::string& runningVersion) {
    return "Tessary " + failedVersion + " did not start, so Tessary " + runningVersion +
           " was put back. Try the update again later.";
}

}  // namespace tessary::updates
