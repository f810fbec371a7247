#pragma once

// The standard update windows, as the standard user driver drives them. The
// GTK implementation lives with the other GTK glue; tests use a fake.
//
// Each show call replaces what was shown before (there is one update window
// at a time); its callback runs at most once, when the user answers. Closing
// a window from the window manager answers with the gentlest choice (later,
// cancel, OK).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "updates/UserDriver.h"

namespace tessary::updates {

struct AvailableUpdateView {
    std::string version;         // the update's display version
    std::string runningVersion;  // the app's own
    bool critical = false;
    bool informationOnly = false;
    std::optional<std::string> informationURL;
    std::optional<std::string> notes;     // plain text
    std::optional<std::string> notesURL;  // https
};

class UpdateWindows {
  public:
    virtual ~UpdateWindows() = default;

    // Install Update (or Learn More… for an information-only update, which
    // opens its page), Skip This Version (not for a critical update), Remind
    // Me Later.
    virtual void showAvailable(const AvailableUpdateView& update, ChoiceReply answer) = 0;
    // Checking for updates, with Cancel.
    virtual void showChecking(std::function<void()> cancel) = 0;
    virtual void showDownloading(const std::string& version, std::function<void()> cancel) = 0;
    // Updates the shown download; a total of zero is unknown.
    virtual void showProgress(std::uint64_t received, std::uint64_t total) = 0;
    // Checking and unpacking, or installing: no answer to give.
    virtual void showWorking(const std::string& text) = 0;
    // Install and Relaunch (true) or Later (false).
    virtual void showReadyToInstall(const std::string& version,
                                    std::function<void(bool install)> answer) = 0;
    virtual void showUpToDate(const std::string& runningVersion, std::function<void()> done) = 0;
    virtual void showError(const std::string& message, std::function<void()> done) = 0;
    virtual void close() = 0;

    // Whether the app is the one the user works in right now.
    [[nodiscard]] virtual bool applicationIsActive() const = 0;
};

}  // namespace tessary::updates
