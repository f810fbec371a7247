/*
 * Builds the page's state document as compact JSON with its keys in byte order at every level.
 * encode gathers the members into an object and sets null for the expected keys that are still
 * missing. It then writes each member in sorted key order, puts the already encoded snapshot text
 * in its place and records where that text starts. jsonData wraps encode and encodes the record's
 * snapshot first when one is not passed in.
 */
#include "web/WebWorkspaceState.h"

#include <algorithm>
#include <array>
#include <boost/json/object.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Codec.h"

namespace tessary::web {

namespace {

constexpr const char* unencodable = "The app could not prepare its workspace state.";

// The snapshot never enters the object; encode gives it a placeholder entry under this key so that
// it sorts into place.
constexpr std::string_view snapshotKey = "snapshot";

// The members the page expects to find even without a value.
constexpr std::array<std::string_view, 9> nullableKeys{
    "snapshot",      "repository",      "selectedID", "error",    "notice",
    "pendingAction", "availableUpdate", "logsSeenAt", "settings",
};

// An absent text leaves the key out; the nullableKeys step later sets null for the keys it lists.
void putText(boost::json::object& out, std::string_view key,
             const std::optional<std::string>& text) {
    if (text)
        out[key] = *text;
}

}  // namespace

Result<std::string> WebWorkspaceState::encodeSnapshot(const model::DesktopSnapshot& snapshot) {
    auto encoded = model::encodeRecord(snapshot, model::KeyOrder::sorted);
    if (!encoded)
        return fail(unencodable);
    return std::move(*encoded);
}

Result<std::string> WebWorkspaceState::jsonData() const {
    if (!snapshot)
        return jsonData(std::nullopt);
    auto encoded = encodeSnapshot(*snapshot);
    if (!encoded)
        return fail(encoded.error());
    return jsonData(*encoded);
}

Result<std::string> WebWorkspaceState::jsonData(
    const std::optional<std::string>& snapshotText) const {
    auto encoded =
        encode(snapshotText ? std::optional<std::string_view>(*snapshotText) : std::nullopt);
    if (!encoded)
        return fail(encoded.error());
    return std::move(encoded->bytes);
}

Result<WebWorkspaceState::Encoded> WebWorkspaceState::encode(
    std::optional<std::string_view> snapshotText) const {
    boost::json::object document;
    if (sketchbook)
        document["sketchbook"] = *sketchbook;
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

    // The snapshot is skipped because its slot is the placeholder added below; adding it here as
    // well would write the key twice.
    for (const auto key : nullableKeys)
        if (key != snapshotKey && !document.contains(key))
            document[key] = nullptr;

    // The members in byte order of their keys, the snapshot's text in its
    // place among them, as the sorted writer would place it. The writer
    // refuses numbers without a JSON form (the pane sizes and free-form
    // members are the places one could hide) and broken text.
    std::vector<std::pair<std::string_view, const boost::json::value*>> members;
    members.reserve(document.size() + 1);
    for (const auto& member : document)
        members.emplace_back(member.key(), &member.value());
    // A null value pointer marks the snapshot's slot; every other entry points to a value in the
    // object.
    members.emplace_back(snapshotKey, nullptr);
    // Keys are unique, so the order is complete; for example "selectedID" sorts before "settings"
    // because 'l' precedes 't'.
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    Encoded out;
    std::string& bytes = out.bytes;
    bytes = "{";
    if (snapshotText)
        bytes.reserve(snapshotText->size() + 4096);
    for (const auto& [key, value] : members) {
        // Before the first member only the opening brace is there, so a comma is added from the
        // second member on.
        if (bytes.size() > 1)
            bytes += ',';
        bytes += '"';
        bytes += key;
        bytes += "\":";
        // snapshotAt is the offset just after the key's colon; it is recorded even when null is
        // written there.
        if (!value) {
            out.snapshotAt = bytes.size();
            bytes += snapshotText ? *snapshotText : std::string_view("null");
            continue;
        }
        // Each value is encoded with sorted keys, so nested objects such as settings and
        // pendingAction come out ordered too; a failure returns the fixed message.
        auto encoded = model::encodeJSON(*value, model::KeyOrder::sorted);
        if (!encoded)
            return fail(unencodable);
        bytes += *encoded;
    }
    bytes += '}';
    return out;
}

}  // namespace tessary::web
