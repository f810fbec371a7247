#pragma once

// The app's view of the engine's usage-telemetry setting. The engine keeps
// the setting (and its environment may force it off); the app asks for it
// once when the main window first shows, tells the engine then that the app
// opened, and changes it when the user flips the switch. Each question is a
// short run of the bundle's engine (see EngineOneShot.h).
//
// Observers connect to `willChange`, which fires just before any published
// value changes. Everything runs on the main thread; the engine runs never
// block it.

#include <sigc++/sigc++.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Lifetime.h"
#include "core/Observable.h"
#include "core/Scheduler.h"

namespace tessary::integrations {

// Where the engine is, asked before every run; nothing when it is missing.
using EngineLocator = std::function<std::optional<std::filesystem::path>()>;

// The engine resource of the bundle in `bundleFolder`: Resources/tessary,
// when that file exists.
[[nodiscard]] EngineLocator bundledEngine(std::filesystem::path bundleFolder);

class UsageTelemetry {
  public:
    static constexpr const char* saveFailedText =
        "Could not save the preference. Run tessary telemetry off to disable it.";
    static constexpr const char* environmentForbidsText =
        "Telemetry is disabled by this process\u2019s environment.";

    UsageTelemetry(core::Scheduler& scheduler, EngineLocator locateEngine);
    UsageTelemetry(const UsageTelemetry&) = delete;
    UsageTelemetry& operator=(const UsageTelemetry&) = delete;

    sigc::signal<void()> willChange;

    // The engine reports telemetry on.
    [[nodiscard]] bool enabled() const { return *enabled_; }
    // The engine has answered the status question.
    [[nodiscard]] bool available() const { return *available_; }
    // A change is in flight.
    [[nodiscard]] bool saving() const { return *saving_; }
    // Why the last change did not turn out as asked.
    [[nodiscard]] const std::optional<std::string>& error() const { return *error_; }
    [[nodiscard]] bool started() const { return started_; }

    // Asks for the state and reports that the app opened; runs once.
    void start();
    // Asks the engine to switch telemetry on or off; ignored while a change
    // is in flight.
    void setEnabled(bool enabled);

  private:
    void command(std::vector<std::string> arguments,
                 std::function<void(std::optional<std::string>)> answer);

    core::Scheduler& scheduler_;
    EngineLocator locateEngine_;
    core::Observable<bool> enabled_;
    core::Observable<bool> available_;
    core::Observable<bool> saving_;
    core::Observable<std::optional<std::string>> error_;
    bool started_ = false;
    core::Lifetime lifetime_;
};

}  // namespace tessary::integrations
