#include "DeepLink.h"

#include "integrations/AppLink.h"

namespace tessary::engine {

// The app's own rule, so that every link the engine builds is one the app
// opens and no other: one reading of the folder and the prompt for both.
std::string encodeURIComponent(std::string_view text) {
    return integrations::AppLink::encodeURIComponent(text);
}

bool isLinkFolder(std::string_view folder) {
    return integrations::AppLink::isLinkFolder(folder);
}

bool isLinkPrompt(std::string_view prompt) {
    return integrations::AppLink::isLinkPrompt(prompt);
}

std::optional<std::string> claudeNewThreadLink(std::string_view folder, std::string_view prompt) {
    if (!isLinkFolder(folder) || !isLinkPrompt(prompt))
        return std::nullopt;
    return "claude://code/new?folder=" + encodeURIComponent(folder) +
           "&q=" + encodeURIComponent(prompt);
}

std::string codexThreadLink(std::string_view uuid) {
    return "codex://threads/" + std::string(uuid);
}

}  // namespace tessary::engine
