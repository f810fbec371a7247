#pragma once

// Carries out a parsed intent: each case goes to the object that owns what it
// changes, and several are first checked against the current snapshot, so an
// intent that names an item, action or project the workspace does not have
// does nothing.

#include "web/IntentTargets.h"
#include "web/PageChannel.h"
#include "web/WebWorkspaceIntent.h"

namespace tessary::web {

class IntentDispatcher {
  public:
    IntentDispatcher(IntentStore& store, IntentPreferences& preferences, IntentUpdater& updater,
                     IntentTelemetry& telemetry, PageChannel& channel);

    void dispatch(const WebWorkspaceIntent& intent);

  private:
    struct Visitor;

    IntentStore& store_;
    IntentPreferences& preferences_;
    IntentUpdater& updater_;
    IntentTelemetry& telemetry_;
    PageChannel& channel_;
};

}  // namespace tessary::web
