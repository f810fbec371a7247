// Agent links both ways, on the app's rules and the engine's.
//
// Read as a link: an agent link the app takes must be exactly the link the
// builder of its shape makes from what the app read out of it (the engine's
// builders for the shapes the engine makes, the canonical encoding for the
// others), and its folder and prompt must pass the engine's rules too.
//
// Read as a folder and a prompt (the first two bytes give the folder's
// length): the app's rules and the engine's must agree on each, both must
// encode alike, the engine must build a link exactly when both are
// acceptable, and the app must take that link and read the same folder and
// prompt back. A thread link for any text's stable id must be taken too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/DeepLink.h"
#include "engine/Hash.h"
#include "integrations/AppLink.h"

namespace {

using tessary::integrations::AppLink;
namespace engine = tessary::engine;

constexpr std::string_view codexThreadPrefix = "codex://threads/";

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

std::string_view appNameFor(std::string_view link) {
    return link.starts_with("codex:") ? "the Codex app" : "the Claude app";
}

void parseAndRebuild(std::string_view link) {
    const auto classified = AppLink::classify(link);
    if (!classified || classified->kind != AppLink::Kind::agent)
        return;
    if (classified->appName != appNameFor(link))
        fault("an agent link names the wrong app", link);
    if (AppLink::isThreadLink(link)) {
        if (link.starts_with(codexThreadPrefix) &&
            engine::codexThreadLink(link.substr(codexThreadPrefix.size())) != link)
            fault("the engine builds another Codex thread link", link);
        return;
    }
    for (const auto& shape : AppLink::newThreadShapes) {
        if (!link.starts_with(shape.base))
            continue;
        const std::string_view query = link.substr(shape.base.size());
        const auto split = query.find('&');
        if (split == std::string_view::npos)
            fault("a new-thread link without two parts was taken", link);
        const auto folder = AppLink::decoded(query.substr(0, split), shape.folder);
        const auto prompt = AppLink::decoded(query.substr(split + 1), shape.prompt);
        if (!folder || !prompt)
            fault("a new-thread link that does not decode was taken", link);
        if (!engine::isLinkFolder(*folder) || !engine::isLinkPrompt(*prompt))
            fault("the app took a link the engine's rules refuse", link);
        const std::string rebuilt = std::string(shape.base) + std::string(shape.folder) + "=" +
                                    engine::encodeURIComponent(*folder) + "&" +
                                    std::string(shape.prompt) + "=" +
                                    engine::encodeURIComponent(*prompt);
        if (rebuilt != link)
            fault("a taken link is not in its canonical encoding", link);
        if (shape.base.starts_with("claude:") &&
            engine::claudeNewThreadLink(*folder, *prompt) != std::optional<std::string>(link))
            fault("the engine builds another Claude link", link);
        return;
    }
    fault("an agent link of no known shape was taken", link);
}

void buildAndParse(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return;
    const std::size_t folderSize = ((std::size_t{data[0]} << 8) | data[1]) % (size - 1);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string_view folder = rest.substr(0, folderSize);
    const std::string_view prompt = rest.substr(folderSize);

    const bool folderTaken = AppLink::isLinkFolder(folder);
    const bool promptTaken = AppLink::isLinkPrompt(prompt);
    if (engine::isLinkFolder(folder) != folderTaken)
        fault("the app and the engine disagree on a folder", folder);
    if (engine::isLinkPrompt(prompt) != promptTaken)
        fault("the app and the engine disagree on a prompt", prompt);
    for (const auto text : {folder, prompt})
        if (engine::encodeURIComponent(text) != AppLink::encodeURIComponent(text))
            fault("the app and the engine encode differently", text);

    const auto link = engine::claudeNewThreadLink(folder, prompt);
    if (link.has_value() != (folderTaken && promptTaken))
        fault("the engine builds a link the app's rules do not match", rest);
    if (link) {
        const auto classified = AppLink::classify(*link);
        if (!classified || classified->kind != AppLink::Kind::agent ||
            classified->appName != "the Claude app")
            fault("the app refuses a link the engine built", *link);
        const std::string_view query =
            std::string_view(*link).substr(AppLink::newThreadShapes[1].base.size());
        const auto split = query.find('&');
        if (AppLink::decoded(query.substr(0, split), "folder") !=
                std::optional<std::string>(folder) ||
            AppLink::decoded(query.substr(split + 1), "q") != std::optional<std::string>(prompt))
            fault("a built link reads back differently", *link);
    }

    const std::string thread = engine::codexThreadLink(engine::stableUUID(rest));
    const auto classified = AppLink::classify(thread);
    if (!classified || classified->appName != "the Codex app")
        fault("the app refuses a thread link the engine built", thread);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    parseAndRebuild(std::string_view(reinterpret_cast<const char*>(data), size));
    buildAndParse(data, size);
    return 0;
}
