/*
 * Checks an action's text and finds the action that a page message names; it gives nothing when
 * there is no snapshot, no such action, or a text that does not fit.
 */
#include "web/WebWorkspaceIntent.h"

#include "store/ActionText.h"

namespace tessary::web {

bool WebWorkspaceIntent::validActionText(std::string_view text) {
    // The store checks the text again before sending it; one rule serves both.
    return store::validActionText(text);
}

std::optional<model::DesktopAction> WebWorkspaceIntent::resolveAction(
    std::string_view id, const std::optional<std::string>& text,
    const model::DesktopSnapshot* snapshot) {
    if (!snapshot)
        return std::nullopt;
    const model::DesktopAction* action = snapshot->findAction(id);
    if (!action)
        return std::nullopt;
    if (text) {
        // An unset requiresText or acceptsText counts as false, so a text sent with an action that
        // declares neither is refused, not quietly dropped.
        const bool takesText =
            action->requiresText.value_or(false) || action->acceptsText.value_or(false);
        if (!takesText || !validActionText(*text))
            return std::nullopt;
    }
    return *action;
}

}  // namespace tessary::web
