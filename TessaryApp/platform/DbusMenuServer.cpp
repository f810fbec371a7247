/*
 * Builds libdbusmenu items from the app's menu entries. The constructor creates the server and an
 * empty root, connects the root's about-to-show signal and fills the root once. Each later
 * about-to-show empties the root and refills it from a fresh call to the entries function. An
 * entry's action is copied onto its item and run from the item-activated signal.
 */
#include "platform/DbusMenuServer.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

namespace tessary::platform {

namespace {

constexpr const char* actionKey = "tessary-action";

// Destroy notify for an item's stored action; it runs when the item is finalized, so deleted
// children free their copies.
void freeAction(gpointer action) {
    delete static_cast<std::function<void()>*>(action);
}

void activated(DbusmenuMenuitem* item, guint, gpointer) {
    auto* action =
        static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(item), actionKey));
    // Both a missing pointer and an empty function are skipped rather than called.
    if (action && *action)
        (*action)();
}

// Builds the item's single key combination, modifiers first and key last: modifiers {"Control"}
// and key "Q" give [["Control","Q"]].
GVariant* shortcutValue(const TrayShortcut& shortcut) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
    for (const auto& modifier : shortcut.modifiers)
        g_variant_builder_add(&keys, "s", modifier.c_str());
    g_variant_builder_add(&keys, "s", shortcut.key.c_str());
    GVariantBuilder combinations;
    g_variant_builder_init(&combinations, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&combinations, g_variant_builder_end(&keys));
    return g_variant_builder_end(&combinations);
}

DbusmenuMenuitem* makeItem(const TrayMenuEntry& entry) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    // A separator carries only its type, with no label, shortcut or action.
    if (entry.kind == TrayMenuEntry::Kind::separator) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
        return item;
    }
    // The protocol marks an access key as GTK does, so a label written with
    // its access key goes as it is.
    const std::string label = entry.marks == TrayMenuEntry::Marks::accessKey
                                  ? entry.label
                                  : literalMenuLabel(entry.label);
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label.c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
    if (entry.shortcut)
        dbusmenu_menuitem_property_set_variant(item, DBUSMENU_MENUITEM_PROP_SHORTCUT,
                                               shortcutValue(*entry.shortcut));
    if (entry.chosen) {
        // Each item owns its own heap copy of the action, released through freeAction.
        g_object_set_data_full(G_OBJECT(item), actionKey, new std::function<void()>(entry.chosen),
                               freeAction);
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(activated),
                         nullptr);
    }
    return item;
}

}  // namespace

struct DbusMenuServer::State {
    Entries entries;
    DbusmenuServer* server = nullptr;
    DbusmenuMenuitem* root = nullptr;

    // Replaces the menu's items; the library bumps the layout's revision and
    // tells the hosts.
    void rebuild() {
        // The children are copied first because deleting a child changes the list being walked.
        GList* old = g_list_copy(dbusmenu_menuitem_get_children(root));
        for (GList* child = old; child; child = child->next)
            dbusmenu_menuitem_child_delete(root, DBUSMENU_MENUITEM(child->data));
        g_list_free(old);
        for (const auto& entry : entries()) {
            DbusmenuMenuitem* item = makeItem(entry);
            dbusmenu_menuitem_child_append(root, item);
            g_object_unref(item);
        }
    }

    static gboolean aboutToShow(DbusmenuMenuitem*, gpointer self) {
        static_cast<State*>(self)->rebuild();
        return FALSE;
    }
};

DbusMenuServer::DbusMenuServer(std::string objectPath, Entries entries)
    : objectPath_(std::move(objectPath)), state_(std::make_unique<State>()) {
    state_->entries = std::move(entries);
    state_->server = dbusmenu_server_new(objectPath_.c_str());
    state_->root = dbusmenu_menuitem_new();
    g_signal_connect(state_->root, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW,
                     G_CALLBACK(State::aboutToShow), state_.get());
    // The library ignores AboutToShow on an item without children, so the
    // menu is filled once now; hosts that never send AboutToShow show it too.
    state_->rebuild();
    dbusmenu_server_set_root(state_->server, state_->root);
}

DbusMenuServer::~DbusMenuServer() {
    // Handlers whose data is the State are disconnected before the root is released, so no signal
    // reaches the State after it is freed.
    g_signal_handlers_disconnect_by_data(state_->root, state_.get());
    g_object_unref(state_->root);
    g_object_unref(state_->server);
}

std::string literalMenuLabel(const std::string& label) {
    std::string escaped;
    escaped.reserve(label.size());
    // Example: "Save_As" becomes "Save__As".
    for (const char c : label) {
        escaped += c;
        if (c == '_')
            escaped += '_';
    }
    return escaped;
}

}  // namespace tessary::platform
