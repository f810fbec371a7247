#pragma once

// One engine for a folder, however many times it is opened: every running
// instance of the app owns a well-known name on the session bus for the
// folder its engine works in, and a launch for a folder that already has an
// owner asks that instance to show its window instead of starting a second
// window and a second engine on the same folder.
//
// The name is derived from the folder's real path (symbolic links resolved),
// so two spellings of one folder meet at one name:
//
//     app.tessary.Tessary.Folder.F<first 32 hex digits of its SHA-256>
//
// and its owner answers app.tessary.Tessary.Folder.Present(activation token)
// at /app/tessary/Tessary/Folder.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/GioHandles.h"

namespace tessary::platform {

// The bus name of a folder; `folder` is resolved first where it exists.
[[nodiscard]] std::string folderBusName(const std::string& folder);

// Asks the instance that has `folder` open, if any, to show its window,
// passing the launch's activation token (empty for none). True when an
// instance answered; false when none has the folder open or no bus answers.
[[nodiscard]] bool presentFolderElsewhere(GDBusConnection* bus, const std::string& folder,
                                          const std::string& activationToken);

class FolderPresence {
  public:
    // `present` runs on the main context when another launch asks for the
    // folder, with the launch's activation token (absent for none).
    FolderPresence(GDBusConnection* bus,
                   std::function<void(const std::optional<std::string>&)> present);
    ~FolderPresence();
    FolderPresence(const FolderPresence&) = delete;
    FolderPresence& operator=(const FolderPresence&) = delete;

    // Owns the name of `folder` (absent: no folder, so no name), giving up
    // the one it held. A name another instance holds already is left to it.
    void follow(const std::optional<std::string>& folder);

    // The name held now, for tests and the log.
    [[nodiscard]] std::optional<std::string> ownedName() const;

    // What the bus callbacks reach through a weak reference.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace tessary::platform
