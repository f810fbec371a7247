#include "platform/gtk/GtkFolderChooser.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::platform {

namespace {

// GTK reads an underscore in a button's label as the mark of its mnemonic.
// The accept button's text comes as plain words: its first letter becomes
// the mnemonic (Alt and that letter press it), and underscores of its own
// are doubled so they show as they are.
std::string withMnemonic(std::string_view text) {
    std::string label = "_";
    for (const char c : text) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

// One question in flight: the chooser and its answer, owned by the chooser's
// "response" handler until it runs once.
struct Question {
    GtkFileChooserNative* chooser;
    FolderChooser::Completion completion;
};

void answered(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Question> question(static_cast<Question*>(data));
    g_signal_handlers_disconnect_by_data(dialog, data);
    std::optional<std::string> folder;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            folder = path;
            g_free(path);
        }
    }
    // The chooser is released before the answer runs, which may ask again.
    g_object_unref(question->chooser);
    if (question->completion)
        question->completion(std::move(folder));
}

}  // namespace

GtkFolderChooser::GtkFolderChooser(std::function<Gtk::Window*()> parent)
    : parent_(std::move(parent)) {}

void GtkFolderChooser::chooseFolder(const Request& request, Completion completion) {
    Gtk::Window* parent = parent_ ? parent_() : nullptr;
    const std::string accept = withMnemonic(request.prompt);
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(request.title.c_str(), parent ? parent->gobj() : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, accept.c_str(), nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    // The panel stands over the window without blocking it: the app and its
    // page go on while the user looks for a folder. It offers existing
    // folders only. Through the desktop portal (inside a sandbox, or with
    // GTK_USE_PORTAL=1) GTK passes "modal" on, but the portal has no say on
    // new folders; its own dialog decides that.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), FALSE);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), FALSE);
    auto* question = new Question{chooser, std::move(completion)};
    g_signal_connect(chooser, "response", G_CALLBACK(answered), question);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace tessary::platform
