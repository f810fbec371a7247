#include "integrations/AppUpdater.h"

#include <glib.h>

#include <algorithm>
#include <string_view>

#include "web/ParsedURL.h"

namespace tessary::integrations {

namespace {

bool isBase64Letter(char c) {
    return g_ascii_isalnum(c) || c == '+' || c == '/';
}

// Standard Base64 as a strict decoder reads it: whole groups of four, padding
// only at the end, no white space or other characters. GLib's decoder skips
// what it does not know, so the text is checked first.
bool isStrictBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!isBase64Letter(text[i]))
            return false;
    return true;
}

std::optional<std::array<std::uint8_t, 32>> decodedKey(const std::string& text) {
    if (!isStrictBase64(text))
        return std::nullopt;
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(text.c_str(), &length),
                                                     &g_free);
    std::array<std::uint8_t, 32> key{};
    if (!bytes || length != key.size())
        return std::nullopt;
    std::copy(bytes.get(), bytes.get() + length, key.begin());
    return key;
}

bool isSafeFeed(const std::string& text) {
    // The scheme must be written exactly "https"; the parser lower-cases it.
    if (!text.starts_with("https:"))
        return false;
    const auto url = web::ParsedURL::parse(text);
    return url && url->host && !url->host->empty() && !url->userInfo;
}

}  // namespace

std::optional<UpdateConfiguration> UpdateConfiguration::read(const web::BundleInfo& bundle) {
    const auto feed = bundle.string(feedKey);
    const auto keyText = bundle.string(publicKeyKey);
    if (!feed || !keyText || !isSafeFeed(*feed))
        return std::nullopt;
    const auto key = decodedKey(*keyText);
    if (!key)
        return std::nullopt;
    return UpdateConfiguration{*feed, *key};
}

AppUpdater::AppUpdater(const web::BundleInfo& bundle, core::Scheduler& scheduler,
                       FrameworkFactory makeFramework, StartFailureAlert alert) {
    const auto configuration = UpdateConfiguration::read(bundle);
    if (!configuration || !makeFramework)
        return;
    framework_ = makeFramework(*configuration, *this);
    if (!framework_)
        return;

    mirrored_ = framework_->changed.connect([this] { mirrorFramework(); });
    mirrorFramework();

    const Status started = framework_->start();
    if (started)
        return;
    mirrored_.disconnect();
    framework_.reset();
    mirrorFramework();
    // The alert waits for the start-up path to return, as a modal dialog
    // inside construction would stall the whole launch.
    if (alert)
        scheduler.post([alert = std::move(alert), message = started.error()] { alert(message); });
}

AppUpdater::~AppUpdater() {
    mirrored_.disconnect();
}

void AppUpdater::mirrorFramework() {
    assign(canCheckForUpdates_, framework_ && framework_->canCheckForUpdates());
    assign(automaticallyChecksForUpdates_,
           framework_ && framework_->automaticallyChecksForUpdates());
}

void AppUpdater::checkForUpdates() {
    if (framework_)
        framework_->checkForUpdates();
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool enabled) {
    if (framework_)
        framework_->setAutomaticallyChecksForUpdates(enabled);
}

void AppUpdater::installUpdate(const std::string& version) {
    const auto& offer = availableUpdate();
    if (!offer || offer->version != version || !offer->isReadyToInstall)
        return;
    replyToInstallation(UpdateChoice::install);
}

void AppUpdater::replyToInstallation(UpdateChoice choice) {
    if (!installationReply_)
        return;
    InstallReply reply = std::move(*installationReply_);
    installationReply_.reset();
    assign(availableUpdate_, std::optional<AvailableUpdate>{});
    isInstalling_ = choice == UpdateChoice::install;
    reply(choice);
}

bool AppUpdater::standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem& item,
                                                                      bool) const {
    return item.critical || item.informationOnly;
}

void AppUpdater::willShowUpdate(const UpdateItem& item) {
    installationReply_.reset();
    assign(availableUpdate_, std::optional(AvailableUpdate{item.displayVersion, false}));
}

InstallReply AppUpdater::readyToInstall(InstallReply reply) {
    installationReply_ = std::move(reply);
    if (const auto& offer = availableUpdate(); offer && !offer->isReadyToInstall)
        assign(availableUpdate_, std::optional(AvailableUpdate{offer->version, true}));
    // The framework's window may answer after the page did, or after this
    // updater is gone; then its answer goes nowhere.
    return lifetime_.guard([this](UpdateChoice choice) { replyToInstallation(choice); });
}

void AppUpdater::updateCycleWillFinish() {
    installationReply_.reset();
    assign(availableUpdate_, std::optional<AvailableUpdate>{});
    isInstalling_ = false;
}

}  // namespace tessary::integrations
