#pragma once

// The app's four long-lived objects seen as the targets of the page's intents,
// for the web workspace's coordinator to hand to its IntentDispatcher:
//
//     AppIntentTargets targets(store, preferences, updater, telemetry, scheduler);
//     IntentDispatcher dispatcher(targets.store(), targets.preferences(),
//                                 targets.updater(), targets.telemetry(), channel);
//
// The objects must outlive the targets. Main thread only.

#include "core/Lifetime.h"
#include "core/Scheduler.h"
#include "integrations/AppUpdater.h"
#include "integrations/UsageTelemetry.h"
#include "preferences/AppPreferences.h"
#include "store/AppStore.h"
#include "web/IntentTargets.h"

namespace tessary::web {

class AppIntentTargets {
  public:
    AppIntentTargets(store::AppStore& store, preferences::AppPreferences& preferences,
                     integrations::AppUpdater& updater, integrations::UsageTelemetry& telemetry,
                     core::Scheduler& scheduler);
    ~AppIntentTargets();
    AppIntentTargets(const AppIntentTargets&) = delete;
    AppIntentTargets& operator=(const AppIntentTargets&) = delete;

    [[nodiscard]] IntentStore& store();
    [[nodiscard]] IntentPreferences& preferences();
    [[nodiscard]] IntentUpdater& updater();
    [[nodiscard]] IntentTelemetry& telemetry();

  private:
    class Store;
    class Preferences;
    class Updater;
    class Telemetry;

    std::unique_ptr<Store> store_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<Telemetry> telemetry_;
};

}  // namespace tessary::web
