#pragma once

// How the updater talks to the person at the computer. The updater decides
// what happens; a user driver shows it and hands back the answers. The app
// uses StandardUserDriver (the standard windows) or a variant of it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessary::updates {

// What the user answered about an update.
enum class UpdateChoice { install, dismiss, skip };

using ChoiceReply = std::function<void(UpdateChoice)>;

// An update as the user sees it.
struct UpdateItem {
    std::string displayVersion;
    std::uint64_t build = 0;
    bool critical = false;
    bool informationOnly = false;
    std::optional<std::string> informationURL;
    std::optional<std::string> notes;
    std::optional<std::string> notesURL;
    bool operator==(const UpdateItem&) const = default;
};

// Where the update stands when it is shown.
struct UserUpdateState {
    bool userInitiated = false;
    bool operator==(const UserUpdateState&) const = default;
};

class UserDriver {
  public:
    virtual ~UserDriver() = default;

    // A check the user asked for has started and may take a while on a slow
    // server; `cancel` stops it. (A scheduled check shows nothing unless it
    // finds something.)
    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancel) = 0;
    // An update was found. The reply takes install (download it, or for an
    // information-only update, its page was opened), skip or dismiss.
    virtual void showUpdateFound(const UpdateItem& item, const UserUpdateState& state,
                                 ChoiceReply reply) = 0;
    // The user asked to see the update found earlier and not shown then.
    virtual void showUpdateInFocus() = 0;
    virtual void showDownloadInitiated(std::function<void()> cancel) = 0;
    virtual void showDownloadProgress(std::uint64_t received, std::uint64_t total) = 0;
    // The download is complete and being checked and unpacked.
    virtual void showExtractingUpdate() = 0;
    // The update is ready; the reply takes install (quit, install, relaunch)
    // or dismiss.
    virtual void showReadyToInstallAndRelaunch(ChoiceReply reply) = 0;
    virtual void showInstallingUpdate() = 0;
    virtual void showUpdateNotFound(const std::string& runningVersion,
                                    std::function<void()> acknowledge) = 0;
    virtual void showUpdaterError(const std::string& message,
                                  std::function<void()> acknowledge) = 0;
    // The update cycle ends: everything shown for it goes away.
    virtual void dismissUpdateInstallation() = 0;
};

}  // namespace tessary::updates
