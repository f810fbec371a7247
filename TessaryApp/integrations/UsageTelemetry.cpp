/*
 * Runs short engine commands for the telemetry setting and publishes their answers through the
 * observables that fire `willChange`. `command` asks the locator for the engine on every call and
 * wraps the callback with `lifetime_`'s guard. When no engine is found, it posts an empty answer
 * on the scheduler; otherwise it passes the run to `runEngineOnce`. `start` sends
 * "--internal-app-open" only after the status answer comes back. `setEnabled` keeps `saving_` true
 * until its answer comes back, and while it is true further changes are ignored.
 */
#include "integrations/UsageTelemetry.h"

#include <system_error>

#include "integrations/EngineOneShot.h"

namespace tessary::integrations {

namespace {

// Exactly "on", case and all; any other answer means off.
bool saysOn(std::string_view answer) {
    return answer == "on";
}

}  // namespace

EngineLocator bundledEngine(std::filesystem::path bundleFolder) {
    return [folder = std::move(bundleFolder)]() -> std::optional<std::filesystem::path> {
        auto engine = folder / "Resources" / "tessary";
        std::error_code problem;
        // The error_code overload does not throw; a filesystem error counts as a missing engine.
        if (!std::filesystem::exists(engine, problem))
            return std::nullopt;
        return engine;
    };
}

UsageTelemetry::UsageTelemetry(core::Scheduler& scheduler, EngineLocator locateEngine)
    : scheduler_(scheduler),
      locateEngine_(std::move(locateEngine)),
      enabled_(willChange, false),
      available_(willChange, false),
      saving_(willChange, false),
      error_(willChange) {}

void UsageTelemetry::start() {
    if (started_)
        return;
    started_ = true;
    command({"telemetry", "status"}, [this](std::optional<std::string> status) {
        if (status) {
            // With no answer, `enabled_` and `available_` keep their initial false.
            enabled_.set(saysOn(*status));
            available_.set(true);
        }
        // Sent whether or not the status run answered; its reply is ignored.
        command({"--internal-app-open"}, [](std::optional<std::string>) {});
    });
}

void UsageTelemetry::setEnabled(bool enabled) {
    if (*saving_)
        return;
    saving_.set(true);
    command({"telemetry", enabled ? "on" : "off"},
            [this, enabled](std::optional<std::string> state) {
                if (!state) {
                    error_.set(saveFailedText);
                } else {
                    enabled_.set(saysOn(*state));
                    // Asking for on and getting off back means the environment overrides the
                    // setting; any other answer clears the error.
                    if (enabled && !*enabled_)
                        error_.set(environmentForbidsText);
                    else
                        error_.set(std::nullopt);
                }
                // Cleared after the state and error are set, so a new change can start only once
                // the result is published.
                saving_.set(false);
            });
}

void UsageTelemetry::command(std::vector<std::string> arguments,
                             std::function<void(std::optional<std::string>)> answer) {
    auto guarded = lifetime_.guard(std::move(answer));
    const auto engine = locateEngine_ ? locateEngine_() : std::nullopt;
    if (!engine) {
        // Posted rather than called directly, so the answer arrives from the scheduler, as it
        // would after an engine run.
        scheduler_.post([guarded]() mutable { guarded(std::nullopt); });
        return;
    }
    runEngineOnce(scheduler_, *engine, arguments, std::move(guarded));
}

}  // namespace tessary::integrations
