#pragma once

// The state document the workspace page receives: the store's workspace
// state, the update on offer and the settings, as one JSON object with its
// keys sorted at every level so that equal content gives equal bytes.

#include <boost/json/value.hpp>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "model/DesktopAction.h"
#include "model/DesktopSnapshot.h"
#include "model/WorkspaceSection.h"
#include "web/SnapshotPart.h"
#include "web/WebSettingsState.h"

namespace tessary::web {

struct WebWorkspaceState {
    struct AvailableUpdate {
        std::string version;
        bool isReadyToInstall = false;
        bool operator==(const AvailableUpdate&) const = default;
    };

    // The journal's JSON; the key is left out of the document without one.
    std::optional<boost::json::value> sketchbook;
    std::optional<model::DesktopSnapshot> snapshot;
    std::optional<std::string> repository;
    std::optional<std::string> selectedID;
    model::WorkspaceSection section = model::WorkspaceSection::work;
    bool setupVisible = false;
    bool isLoading = false;
    bool isBusy = false;
    bool isConnected = false;
    std::optional<std::string> error;
    std::optional<std::string> notice;
    std::optional<model::DesktopAction> pendingAction;
    std::string actionText;
    std::map<std::string, double> workspaceSizes;
    std::optional<std::string> logsSeenAt;
    std::optional<AvailableUpdate> availableUpdate;
    WebSettingsState settings;

    // The document's bytes: compact JSON, keys sorted at every level, absent
    // members left out except the nine keys that the page reads as null
    // ("snapshot", "repository", "selectedID", "error", "notice",
    // "pendingAction", "availableUpdate", "logsSeenAt", "settings"). Fails
    // with the text to show when a value has no JSON form (a number that is
    // not finite).
    [[nodiscard]] Result<std::string> jsonData() const;

    // The same bytes with the snapshot's part given as already encoded
    // (encodeSnapshot's text, or nothing for null); the record's own
    // `snapshot` is not read. The snapshot is nearly all of a busy
    // workspace's document and changes far less often than the rest, so the
    // app encodes it once per snapshot instead of once per document.
    [[nodiscard]] Result<std::string> jsonData(
        const std::optional<std::string>& snapshotText) const;

    // The same bytes, and where in them the snapshot's text begins (when
    // there is one), so that a delivery can leave out a snapshot the page
    // already holds.
    struct Encoded {
        std::string bytes;
        std::size_t snapshotAt = 0;
    };
    [[nodiscard]] Result<Encoded> encode(std::optional<std::string_view> snapshotText) const;

    // A snapshot as it stands in the document: compact, keys sorted.
    [[nodiscard]] static Result<std::string> encodeSnapshot(const model::DesktopSnapshot& snapshot);
};

}  // namespace tessary::web
