/*
 * Derives what the desktop window shows from a model snapshot: whether setup is done, the window
 * title, which item stays selected, the next pending wake, and the file paths of a named general's
 * page and instructions. Each function reads only the snapshot and arguments it is given, and
 * nothing is kept between calls. generalNamed is the shared lookup behind both path functions, and
 * isAbsoluteWithLeaf is the last check each path passes before it is returned.
 */
#include "store/SnapshotRules.h"

#include <algorithm>

#include "integrations/GraphemeText.h"

namespace tessary::store {
namespace {

// setupComplete and generalNamed both require this prefix on top of isGeneral(), so an item
// flagged general with another id counts for neither.
constexpr std::string_view generalPrefix = "general:";

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// An absolute path that names a file called exactly `leaf`. A trailing slash
// asks for a folder of that name, which cannot be opened as the file; a NUL
// byte ends the path early where it is handed to the system, so what would
// be opened is another path than the one checked.
bool isAbsoluteWithLeaf(std::string_view path, std::string_view leaf) {
    if (path.empty() || path.front() != '/' || path.back() == '/') {
        return false;
    }
    if (path.find('\0') != std::string_view::npos) {
        return false;
    }
    // rfind always finds a slash because the first check demanded a leading one; "/a/page.html"
    // leaves "page.html", and "/page.html" passes with the slash at 0.
    const std::size_t slash = path.rfind('/');
    return path.substr(slash + 1) == leaf;
}

}  // namespace

bool setupComplete(const model::DesktopSnapshot& snapshot) {
    // The all-projects view counts as set up whatever its agents are.
    if (snapshot.coversAllProjects()) {
        return true;
    }
    return std::any_of(snapshot.agents.begin(), snapshot.agents.end(), [](const auto& item) {
        return item.isGeneral() && startsWith(item.id, generalPrefix);
    });
}

std::string windowTitle(std::string_view appName,
                        const std::optional<model::DesktopSnapshot>& snapshot) {
    // U+2014 with a space on each side.
    constexpr std::string_view dash = " \u2014 ";
    std::string title(appName);
    if (!snapshot) {
        return title;
    }
    if (snapshot->coversAllProjects()) {
        // The fixed label is appended as is; only a repository name goes through composedText and
        // its windowTitleLimit cut.
        return title.append(dash).append("All Projects");
    }
    const std::string& name = snapshot->repo.name;
    // A repository named "No folder" gets the bare app name, like an empty name.
    if (!name.empty() && name != "No folder") {
        return integrations::composedText({appName, dash, name}, windowTitleLimit);
    }
    return title;
}

bool holdsItem(const model::DesktopSnapshot& snapshot, std::string_view id) {
    const auto has = [id](const std::vector<model::DesktopItem>& items) {
        return std::any_of(items.begin(), items.end(),
                           [id](const auto& item) { return item.id == id; });
    };
    return has(snapshot.humans) || has(snapshot.agents);
}

std::optional<std::string> selectionAfter(const std::optional<std::string>& selectedID,
                                          const model::DesktopSnapshot& snapshot) {
    // The selection survives only while some item still has its id; otherwise agents win over
    // humans, so with "x" gone, no agents and humans ["h1"], the result is "h1".
    if (selectedID && holdsItem(snapshot, *selectedID)) {
        return selectedID;
    }
    if (!snapshot.agents.empty()) {
        return snapshot.agents.front().id;
    }
    if (!snapshot.humans.empty()) {
        return snapshot.humans.front().id;
    }
    return std::nullopt;
}

std::optional<model::DesktopAction> nextWake(const std::optional<model::DesktopSnapshot>& snapshot,
                                             const std::set<std::string>& done) {
    if (!snapshot || !snapshot->wakes) {
        return std::nullopt;
    }
    // The first wake not in `done` is returned; an empty list or one where every id is done gives
    // nothing.
    for (const auto& wake : *snapshot->wakes) {
        if (!done.contains(wake.id)) {
            return wake;
        }
    }
    return std::nullopt;
}

const model::DesktopItem* generalNamed(const model::DesktopSnapshot& snapshot,
                                       std::string_view name) {
    for (const auto& item : snapshot.agents) {
        if (!item.isGeneral() || !startsWith(item.id, generalPrefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(item.id).substr(generalPrefix.size());
        // With name "ops", "general:ops" and "general:ops@host" match, while "general:opsx" fails
        // below because what follows is "x".
        if (!startsWith(rest, name)) {
            continue;
        }
        const std::string_view after = rest.substr(name.size());
        if (after.empty() || after.front() == '@') {
            return &item;
        }
    }
    return nullptr;
}

std::optional<std::string> generalPagePath(const std::optional<model::DesktopSnapshot>& snapshot,
                                           std::string_view name) {
    if (!snapshot) {
        return std::nullopt;
    }
    const model::DesktopItem* general = generalNamed(*snapshot, name);
    // A page without an update time is treated as no page at all.
    if (general == nullptr || !general->page || !general->page->updatedAt) {
        return std::nullopt;
    }
    if (!isAbsoluteWithLeaf(general->page->path, "page.html")) {
        return std::nullopt;
    }
    return general->page->path;
}

std::optional<std::string> generalDoctrinePath(
    const std::optional<model::DesktopSnapshot>& snapshot, std::string_view name) {
    if (!snapshot) {
        return std::nullopt;
    }
    const model::DesktopItem* general = generalNamed(*snapshot, name);
    if (general == nullptr || !general->record) {
        return std::nullopt;
    }
    const auto doctrine = general->record->member("doctrine");
    // Each level's kind is checked before it is read, so a doctrine that is a string or a path
    // that is a number gives nothing.
    if (!doctrine || doctrine->kind() != model::JSONValue::Kind::object) {
        return std::nullopt;
    }
    const auto path = doctrine->member("path");
    if (!path || path->kind() != model::JSONValue::Kind::string) {
        return std::nullopt;
    }
    std::string text(path->json().as_string());
    if (!isAbsoluteWithLeaf(text, "agent.md")) {
        return std::nullopt;
    }
    return text;
}

}  // namespace tessary::store
