// The fields the page, the menus and notifications write, the error with its
// source, and the page's small memories: pane sizes and logs-seen marks.

#include <boost/json/object.hpp>

#include "integrations/GraphemeText.h"
#include "store/AppStore.h"
#include "store/DefaultsKeys.h"
#include "store/PageMemory.h"
#include "store/SnapshotRules.h"
#include "store/StoreTexts.h"

namespace tessary::store {
namespace {

// Both page memories are string-keyed maps kept in the settings as one
// dictionary each.
template <class Map>
boost::json::object dictionaryOf(const Map& entries) {
    boost::json::object dictionary;
    for (const auto& [key, value] : entries) {
        dictionary[key] = value;
    }
    return dictionary;
}

}  // namespace

void AppStore::setSelectedID(std::optional<std::string> id) {
    announced_.reset();
    assign(selectedID_, std::move(id));
}

void AppStore::selectAnnounced(const std::string& itemID, const std::string& projectRoot) {
    announced_.reset();
    const auto& held = snapshot_.get();
    const bool onView = held && (held->coversAllProjects() || repository_.get() == projectRoot);
    if (!onView) {
        announced_ = AnnouncedItem{itemID, projectRoot};
        return;
    }
    // The selection rules hold: only an item the snapshot lists is selected.
    if (holdsItem(*held, itemID)) {
        assign(selectedID_, std::optional<std::string>(itemID));
    }
}

void AppStore::setSection(model::WorkspaceSection section) {
    assign(section_, section);
}

void AppStore::setActionText(std::string text) {
    assign(actionText_, std::move(text));
}

void AppStore::setPendingAction(std::optional<model::DesktopAction> action) {
    assign(pendingAction_, std::move(action));
}

void AppStore::setError(std::optional<std::string> text, std::optional<ErrorSource> source) {
    // The source describes the text shown; with no text there is none.
    errorSource_ = text ? source : std::nullopt;
    assign(error_, bannerText(std::move(text)));
}

void AppStore::setNotice(std::optional<std::string> text) {
    assign(notice_, bannerText(std::move(text)));
}

std::optional<std::string> AppStore::bannerText(std::optional<std::string> text) {
    if (!text) {
        return text;
    }
    return integrations::shortenedText(*text, texts::bannerTextLimit);
}

void AppStore::showError(std::string_view text, ErrorSource source) {
    setError(std::string(text), source);
}

void AppStore::resizeWorkspace(const std::string& key, double value) {
    if (!validWorkspaceSize(key, value)) {
        return;
    }
    workspaceSizes_.modify([&](auto& sizes) { sizes[key] = value; });
    if (!remembers()) {
        return;
    }
    // Pane sizes are a convenience; a settings file that cannot be written
    // reports itself through the defaults store.
    (void)defaults_->setDictionary(keys::workspaceSizes, dictionaryOf(workspaceSizes_.get()));
}

std::optional<std::string> AppStore::logsSeenAt() const {
    if (!repository_.get()) {
        return std::nullopt;
    }
    const auto& marks = logsSeen_.get();
    if (const auto mark = marks.find(*repository_.get()); mark != marks.end()) {
        return mark->second;
    }
    return std::nullopt;
}

void AppStore::markLogsSeen(const std::string& seenAt, const std::string& repository) {
    if (repository_.get() != repository) {
        return;
    }
    auto marked = markedLogsSeen(logsSeen_.get(), seenAt, repository);
    if (!marked) {
        return;
    }
    logsSeen_.set(std::move(*marked));
    if (!remembers()) {
        return;
    }
    (void)defaults_->setDictionary(keys::logsSeen, dictionaryOf(logsSeen_.get()));
}

}  // namespace tessary::store
