#include "shell/AppDelegate.h"

namespace tessary::shell {

AppDelegate::AppDelegate(Setup setup) : setup_(std::move(setup)) {}

void AppDelegate::contentShown(store::AppStore& store, integrations::AppUpdater& updater,
                               integrations::UsageTelemetry& telemetry,
                               preferences::AppPreferences& preferences) {
    store_ = &store;
    updater_ = &updater;
    // Does nothing once the store has a folder.
    store.start();
    // The switch asks the engine only on its first start.
    telemetry.start();
    preferences.start(store);
    if (!menuBar_ && setup_.makeMenuBar)
        menuBar_ = setup_.makeMenuBar(store, preferences, openSection());
}

void AppDelegate::reopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows && openMainWindow)
        openMainWindow();
}

void AppDelegate::notificationClicked(const platform::NotificationClick& click) {
    if (openMainWindow)
        openMainWindow();
    if (store_ && click.projectRoot && !click.projectRoot->empty()) {
        const auto& root = *click.projectRoot;
        const auto& snapshot = store_->snapshot();
        // The workspace already shows that project, or every project at once.
        const bool shown =
            store_->repository() == root || (snapshot && snapshot->coversAllProjects());
        if (!shown)
            store_->openProject(root);
        // Also select what the notification announced, once its project is
        // on view (the store waits for that project's snapshot).
        if (click.itemID)
            store_->selectAnnounced(*click.itemID, root);
    }
    if (store_)
        store_->setSection(model::WorkspaceSection::work);
    if (setup_.activate)
        setup_.activate(click.activationToken);
}

QuitReply AppDelegate::shouldTerminate(QuitReason reason) {
    if (updater_ && updater_->isInstalling())
        return QuitReply::now;
    if (reason == QuitReason::sessionEnding)
        return QuitReply::now;
    if (asking_)
        return QuitReply::cancel;
    const auto* snapshot = store_ && store_->snapshot() ? &*store_->snapshot() : nullptr;
    // The question may run a main loop of its own, in which the tray menu
    // still answers.
    asking_ = true;
    const bool confirmed = QuitGuard::confirm(snapshot, setup_.defaults, setup_.askToQuit);
    asking_ = false;
    return confirmed ? QuitReply::now : QuitReply::cancel;
}

void AppDelegate::willTerminate() {
    if (terminated_)
        return;
    terminated_ = true;
    if (store_)
        store_->stop();
}

AppDelegate::OpenSection AppDelegate::openSection() {
    return lifetime_.guard([this](std::optional<model::WorkspaceSection> section) {
        if (openMainWindow)
            openMainWindow();
        if (section && store_)
            store_->setSection(*section);
        if (setup_.activate)
            setup_.activate(std::nullopt);
    });
}

}  // namespace tessary::shell
