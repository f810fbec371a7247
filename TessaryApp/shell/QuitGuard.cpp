/*
 * Decides whether the app may quit. attached() counts the generals whose details include "Marching
 * in", warning() turns that count into the dialog's title and detail, and confirm() checks, in
 * this order, the stored off switch, the warning and then the user's answer. The dialog comes in
 * as `ask`, so confirm() never touches a display itself.
 */
#include "shell/QuitGuard.h"

#include <algorithm>

namespace tessary::shell {

namespace {

constexpr const char* detailText =
    "While Tessary is closed, their sessions cannot reach the war room: pitches, questions and "
    "news wait until it is open again. A session waiting on Tessary looks for it for 30 minutes, "
    "then stops waiting; Resume brings it back.\n\nClosing the window instead keeps Tessary "
    "running.";

// A general counts only when its kind is exactly "general" and it has a detail labelled exactly
// "Marching in"; any other label leaves it out.
bool isMarchingGeneral(const model::DesktopItem& item) {
    return item.kind == "general" &&
           std::any_of(item.details.begin(), item.details.end(),
                       [](const auto& detail) { return detail.label == "Marching in"; });
}

}  // namespace

std::int64_t QuitGuard::attached(const model::DesktopSnapshot* snapshot) {
    if (!snapshot)
        return 0;
    std::int64_t count =
        std::count_if(snapshot->agents.begin(), snapshot->agents.end(), isMarchingGeneral);
    // The all-projects view already lists every project's generals as agents.
    if (snapshot->coversAllProjects() || !snapshot->projects)
        return count;
    // The current project is skipped. Closed projects, and projects with no open value, add
    // nothing, and a missing marching count adds 0. Example: 2 marching agents plus an open other
    // project with 3 gives 5.
    for (const auto& project : *snapshot->projects)
        if (!project.current && project.open.value_or(false))
            count += project.marching.value_or(0);
    return count;
}

std::optional<QuitGuard::Warning> QuitGuard::warning(std::int64_t attached) {
    if (attached < 1)
        return std::nullopt;
    std::string title =
        attached == 1 ? "1 general has a session attached to Tessary."
                      : std::to_string(attached) + " generals have sessions attached to Tessary.";
    return Warning{std::move(title), detailText};
}

bool QuitGuard::confirm(const model::DesktopSnapshot* snapshot, platform::Defaults& defaults,
                        const Ask& ask) {
    // When nothing is stored, this counts as false, so the question is asked.
    if (defaults.boolean(warningOffKey).value_or(false))
        return true;
    const auto shown = warning(attached(snapshot));
    if (!shown)
        return true;

    const Answer answer = ask(*shown);
    // Any choice but quit keeps the app running, and "Don't ask again" is then not saved.
    if (answer.choice != Answer::Choice::quit)
        return false;
    if (answer.reminder == Answer::Reminder::dontAskAgain) {
        // A write that fails only means the question comes back next time;
        // the quit the user chose goes ahead either way.
        (void)defaults.setBoolean(warningOffKey, true);
    }
    return true;
}

}  // namespace tessary::shell
