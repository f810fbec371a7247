#include "web/WebWorkspaceState.h"

#include <array>
#include <boost/json/object.hpp>
#include <string_view>

#include "model/Codec.h"

namespace tessary::web {

namespace {

constexpr const char* unencodable = "The app could not prepare its workspace state.";

// The members the page expects to find even without a value.
constexpr std::array<std::string_view, 9> nullableKeys{
    "snapshot",      "repository",      "selectedID", "error",    "notice",
    "pendingAction", "availableUpdate", "logsSeenAt", "settings",
};

void putText(boost::json::object& out, std::string_view key,
             const std::optional<std::string>& text) {
    if (text)
        out[key] = *text;
}

}  // namespace

Result<std::string> WebWorkspaceState::jsonData() const {
    boost::json::object document;
    if (sketchbook)
        document["sketchbook"] = *sketchbook;
    if (snapshot) {
        auto encoded = model::recordToJSON(*snapshot);
        if (!encoded)
            return fail(unencodable);
        document["snapshot"] = std::move(*encoded);
    }
    putText(document, "repository", repository);
    putText(document, "selectedID", selectedID);
    document["section"] = model::sectionText(section);
    document["setupVisible"] = setupVisible;
    document["isLoading"] = isLoading;
    document["isBusy"] = isBusy;
    document["isConnected"] = isConnected;
    putText(document, "error", error);
    putText(document, "notice", notice);
    if (pendingAction) {
        auto encoded = model::recordToJSON(*pendingAction);
        if (!encoded)
            return fail(unencodable);
        document["pendingAction"] = std::move(*encoded);
    }
    document["actionText"] = actionText;
    boost::json::object sizes;
    for (const auto& [pane, fraction] : workspaceSizes)
        sizes[pane] = fraction;
    document["workspaceSizes"] = std::move(sizes);
    putText(document, "logsSeenAt", logsSeenAt);
    if (availableUpdate)
        document["availableUpdate"] = {{"version", availableUpdate->version},
                                       {"isReadyToInstall", availableUpdate->isReadyToInstall}};
    document["settings"] = settings.toJSON();

    for (const auto key : nullableKeys)
        if (!document.contains(key))
            document[key] = nullptr;

    // The sorted writer refuses numbers without a JSON form (the pane sizes
    // and free-form members are the places one could hide) and broken text.
    auto bytes = model::encodeJSON(document, model::KeyOrder::sorted);
    if (!bytes)
        return fail(unencodable);
    return std::move(*bytes);
}

}  // namespace tessary::web
