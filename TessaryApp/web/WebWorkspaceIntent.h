#pragma once

// The messages the workspace page posts, as the 34 intents they stand for.
//
// Decoding is strict: a body must be an object whose "type" names an intent,
// with no member outside that intent's list, every member of the right JSON
// type and within its limits (lengths in UTF-8 bytes). Anything else gives
// nothing and the message is dropped without a word.

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/DesktopAction.h"
#include "model/DesktopSnapshot.h"
#include "model/WorkspaceSection.h"
#include "platform/AppearanceService.h"

namespace tessary::web {

struct WebWorkspaceIntent {
    // Cases with values.
    struct Select {
        std::string id;
    };
    struct Section {
        model::WorkspaceSection value;
    };
    struct Action {
        std::string id;
        std::optional<std::string> text;
    };
    struct ActionText {
        std::string text;
    };
    struct SubmitAction {
        std::string text;
    };
    struct OpenProject {
        std::string root;
    };
    struct CloseProject {
        std::string root;
    };
    struct OpenURL {
        std::string url;
    };
    struct OpenPage {
        std::string general;
    };
    struct OpenDoctrine {
        std::string general;
        bool reveal = false;
    };
    struct WorkspaceSize {
        std::string name;
        double value = 0;
    };
    struct LogsSeen {
        std::string at;
        std::string repository;
    };
    struct SetupVisibility {
        bool visible = false;
        std::string repository;
    };
    struct InstallUpdate {
        std::string version;
    };
    struct AutomaticUpdates {
        bool enabled = false;
    };
    struct Telemetry {
        bool enabled = false;
    };
    struct LaunchAtLogin {
        bool enabled = false;
    };
    struct MenuEntry {
        bool enabled = false;
    };
    struct Notifications {
        bool enabled = false;
    };
    struct MenuBar {
        bool enabled = false;
    };
    struct Dock {
        bool enabled = false;
    };
    struct Appearance {
        platform::Appearance value;
    };
    struct OpenSystemSettings {
        std::string pane;
    };  // "loginItems" or "notifications"

    // Cases without values.
    struct Ready {};
    struct CancelAction {};
    struct OpenRepository {};
    struct OpenWindow {};
    struct Reconnect {};
    struct Refresh {};
    struct DismissError {};
    struct DismissNotice {};
    struct ShowUpdate {};
    struct CheckForUpdates {};
    struct DismissMenuEntryOffer {};

    using Case =
        std::variant<Select, Section, Action, ActionText, SubmitAction, OpenProject, CloseProject,
                     OpenURL, OpenPage, OpenDoctrine, WorkspaceSize, LogsSeen, SetupVisibility,
                     InstallUpdate, AutomaticUpdates, Telemetry, LaunchAtLogin, MenuEntry,
                     Notifications, MenuBar, Dock, Appearance, OpenSystemSettings, Ready,
                     CancelAction, OpenRepository, OpenWindow, Reconnect, Refresh, DismissError,
                     DismissNotice, ShowUpdate, CheckForUpdates, DismissMenuEntryOffer>;

    Case value;

    // The intent a posted body stands for, or nothing.
    [[nodiscard]] static std::optional<WebWorkspaceIntent> parse(const boost::json::value& body);

    // Whether a text may go with an action: something is left once white
    // space and line breaks are trimmed from both ends, at most 24000 bytes,
    // no NUL.
    [[nodiscard]] static bool validActionText(std::string_view text);

    // The action to run for an id found in the snapshot (workspace actions,
    // then humans', agents', patterns' and connectors' actions). With a text,
    // only an action that requires or accepts text, and only a valid text.
    [[nodiscard]] static std::optional<model::DesktopAction> resolveAction(
        std::string_view id, const std::optional<std::string>& text,
        const model::DesktopSnapshot* snapshot);

    // Whether the address is the app's own workspace page. For an index
    // under the app's page scheme (WebFolderSchemeHandler): an address of
    // that scheme and host, without a query, whose decoded path is the
    // index's. For a file index: a file URL with no query and no host (or an
    // empty one) whose path, with symbolic links resolved and "." and ".."
    // removed, is the index file's. The fragment does not matter.
    [[nodiscard]] static bool isOwnDocument(const std::optional<std::string>& url,
                                            const std::optional<std::string>& indexURL);
};

}  // namespace tessary::web
