// Opening links into agent apps and the browser, general pages and their
// instructions files.

#include <glib.h>

#include <memory>

#include "integrations/AppLink.h"
#include "store/AppStore.h"
#include "store/SnapshotRules.h"
#include "store/StoreTexts.h"

namespace tessary::store {
namespace {

// The file URL of an absolute path, with every byte that needs it escaped.
std::optional<std::string> fileURL(const std::optional<std::string>& path) {
    // A missing path, as the snapshot gives when there is no such page, yields no URL.
    if (!path) {
        return std::nullopt;
    }
    // g_filename_to_uri allocates its result, or returns null for a relative path or a failed
    // conversion; the unique_ptr hands the string to g_free on every return.
    const std::unique_ptr<gchar, decltype(&g_free)> uri(
        g_filename_to_uri(path->c_str(), nullptr, nullptr), g_free);
    if (!uri) {
        return std::nullopt;
    }
    return std::string(uri.get());
}

bool isURL(const std::string& link) {
    return g_uri_is_valid(link.c_str(), G_URI_FLAGS_NONE, nullptr);
}

// "codex" of "codex://threads/…".
std::string_view schemeOf(std::string_view link) {
    // The text before the first colon; with no colon, find gives npos and the whole link comes
    // back.
    return link.substr(0, link.find(':'));
}

}  // namespace

void AppStore::openURL(const std::string& link) {
    const std::optional<integrations::AppLink> kind = integrations::AppLink::classify(link);
    // A link must both be classified by AppLink and parse as a URI under GLib; failing either
    // shows unsupportedLink and opens nothing.
    if (!kind || !isURL(link)) {
        showError(texts::unsupportedLink, ErrorSource::action);
        return;
    }
    if (kind->kind == integrations::AppLink::Kind::agent) {
        // Checking for a handler first lets the error name the missing agent app instead of the
        // generic failure below.
        if (!desktop_.hasApplicationForScheme(schemeOf(link))) {
            showError(texts::agentAppMissing(kind->appName), ErrorSource::action);
            return;
        }
        if (!desktop_.openURI(link)) {
            showError(texts::linkDidNotOpen, ErrorSource::action);
        }
        return;
    }
    // Any other kind goes to the desktop's default handler, with its own error text.
    if (!desktop_.openURI(link)) {
        showError(texts::webLinkDidNotOpen, ErrorSource::action);
    }
}

std::optional<std::string> AppStore::generalPageURL(std::string_view name) const {
    return fileURL(generalPagePath(snapshot_.get(), name));
}

std::optional<std::string> AppStore::generalDoctrineURL(std::string_view name) const {
    return fileURL(generalDoctrinePath(snapshot_.get(), name));
}

void AppStore::openGeneralPage(std::string_view name) {
    const auto url = generalPageURL(name);
    if (!url) {
        showError(texts::noGeneralPage, ErrorSource::action);
        return;
    }
    if (!desktop_.openURI(*url)) {
        showError(texts::pageDidNotOpen, ErrorSource::action);
    }
}

void AppStore::openGeneralDoctrine(std::string_view name, DoctrineOpening opening) {
    const auto path = generalDoctrinePath(snapshot_.get(), name);
    // Checking the file first separates a missing instructions file (doctrineNotFound) from one
    // the desktop failed to open.
    if (!path || !g_file_test(path->c_str(), G_FILE_TEST_EXISTS)) {
        showError(texts::doctrineNotFound, ErrorSource::action);
        return;
    }
    if (opening == DoctrineOpening::reveal) {
        // The file manager shows what it can; there is nothing to report.
        (void)desktop_.revealFile(*path);
        return;
    }
    if (!desktop_.openFile(*path)) {
        showError(texts::doctrineDidNotOpen, ErrorSource::action);
    }
}

}  // namespace tessary::store
