/*
 * Builds one reusable update window and rebuilds its content for each step of the update cycle.
 * Every show method goes through present, which bumps the generation counter, empties the window
 * and lays out icon, heading, message and buttons; the caller then adds its extras, such as a
 * progress bar or release notes, into content_. Button clicks, Escape and the close button all
 * reach answer, which accepts only the first answer per content and runs it on an idle turn,
 * dropped if the content has changed by then. close bumps the generation too and hides the window
 * without destroying it.
 */
#include "platform/gtk/GtkUpdateWindows.h"

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

namespace tessary::platform {

namespace {

// GLib's size formatting in its default decimal units, e.g. 500 gives "500 bytes" and 1000 gives
// "1.0 kB".
std::string sizeText(std::uint64_t bytes) {
    gchar* text = g_format_size(bytes);
    std::string result = text;
    g_free(text);
    return result;
}

void openLink(Gtk::Window* over, const std::string& url) {
    GError* error = nullptr;
    // Any error from opening the link is discarded; the caller goes on either way.
    gtk_show_uri_on_window(over ? over->gobj() : nullptr, url.c_str(), GDK_CURRENT_TIME, &error);
    g_clear_error(&error);
}

}  // namespace

GtkUpdateWindows::GtkUpdateWindows(std::function<Gtk::Window*()> mainWindow)
    : mainWindow_(std::move(mainWindow)) {}

GtkUpdateWindows::~GtkUpdateWindows() = default;

void GtkUpdateWindows::ensureWindow() {
    // The window is made once on first use and reused; later contents only replace its child.
    if (window_)
        return;
    window_ = std::make_unique<Gtk::Window>();
    window_->set_title("Software Update");
    window_->set_icon_name("app.tessary.Tessary");
    window_->set_resizable(false);
    window_->set_border_width(18);
    window_->set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    // A dialog to the window manager and to screen readers, which read a
    // dialog's texts out when it appears; a plain window would be announced
    // by its title alone.
    window_->set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    window_->get_accessible()->set_role(Atk::ROLE_DIALOG);
    // Returning true stops the default handler, so the window is never destroyed here; with no
    // dismiss set, closing does nothing.
    window_->signal_delete_event().connect([this](GdkEventAny*) {
        if (dismiss_)
            answer(dismiss_);
        // The window stays until the updater closes it or shows the next step.
        return true;
    });
    // Other keys, and Escape on a content without a dismiss answer, return false and go on to the
    // window's usual handling.
    window_->signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval != GDK_KEY_Escape || !dismiss_)
                return false;
            answer(dismiss_);
            return true;
        },
        false);
}

void GtkUpdateWindows::present(const std::string& heading, const std::string& message,
                               std::vector<Button> buttons, std::function<void()> dismiss) {
    // The generation is bumped next, so any answer still queued for the previous content is
    // dropped when its idle callback runs.
    ensureWindow();
    *generation_ += 1;
    answered_ = false;
    // The old content is taken out, and the pointers into it are reset below so nothing touches
    // its widgets.
    if (window_->get_child())
        window_->remove();
    progress_ = nullptr;
    buttons_.clear();
    notes_.clear();
    dismiss_ = std::move(dismiss);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 18);
    // A portable bundle installs no icon; the desktop's update icon stands
    // in, and without either the window goes without.
    const auto theme = Gtk::IconTheme::get_default();
    // Names are tried in order and the loop stops at the first the theme has, so at most one icon
    // is shown.
    for (const char* name : {"app.tessary.Tessary", "system-software-update"}) {
        if (!theme || !theme->has_icon(name))
            continue;
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(name, Gtk::ICON_SIZE_DIALOG);
        icon->set_pixel_size(64);
        icon->set_valign(Gtk::ALIGN_START);
        row->pack_start(*icon, Gtk::PACK_SHRINK);
        break;
    }

    content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    heading_ = Gtk::make_managed<Gtk::Label>();
    // The heading text is escaped so characters such as & or < show as written instead of being
    // read as markup.
    heading_->set_markup("<span weight=\"bold\" size=\"larger\">" +
                         Glib::Markup::escape_text(heading) + "</span>");
    heading_->set_xalign(0);
    heading_->set_line_wrap(true);
    heading_->set_max_width_chars(52);
    content_->pack_start(*heading_, Gtk::PACK_SHRINK);
    message_ = Gtk::make_managed<Gtk::Label>(message);
    message_->set_xalign(0);
    message_->set_line_wrap(true);
    message_->set_max_width_chars(52);
    content_->pack_start(*message_, Gtk::PACK_SHRINK);
    row->pack_start(*content_, Gtk::PACK_EXPAND_WIDGET);

    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 18);
    outer->pack_start(*row, Gtk::PACK_EXPAND_WIDGET);
    auto* box = Gtk::make_managed<Gtk::ButtonBox>(Gtk::ORIENTATION_HORIZONTAL);
    box->set_layout(Gtk::BUTTONBOX_END);
    box->set_spacing(6);
    Gtk::Button* defaultButton = nullptr;
    for (auto& button : buttons) {
        // The true argument makes the underscore in labels such as "_Cancel" a mnemonic.
        auto* widget = Gtk::make_managed<Gtk::Button>(button.label, true);
        widget->signal_clicked().connect(
            [this, action = std::move(button.action)] { answer(action); });
        box->pack_start(*widget);
        buttons_.push_back(widget);
        // The default button is remembered so it can take focus once the window is shown.
        if (button.isDefault) {
            defaultButton = widget;
            // Among choices, the one that goes ahead is marked as such; a
            // lone OK or Cancel is not.
            if (buttons.size() > 1)
                widget->get_style_context()->add_class("suggested-action");
        }
    }
    // A content with no buttons, as from showWorking, gets no button row at all.
    if (!buttons_.empty())
        outer->pack_end(*box, Gtk::PACK_SHRINK);
    window_->add(*outer);

    // The main window is asked anew for each content; when it gives null the window is left
    // without a parent.
    if (auto* parent = mainWindow_ ? mainWindow_() : nullptr)
        window_->set_transient_for(*parent);
    window_->show_all();
    window_->present();
    // After the window is up: a window that gets its first focus as it maps
    // would otherwise take the default away again.
    if (defaultButton) {
        // grab_default takes effect only on a widget that may be default, so that flag is set
        // first.
        defaultButton->set_can_default(true);
        defaultButton->grab_focus();
        defaultButton->grab_default();
    }
}

void GtkUpdateWindows::answer(std::function<void()> action) {
    // Only the first answer to a content counts.
    if (!action || answered_)
        return;
    // Set before the action is queued, and the buttons are greyed out, so a second click before
    // the idle turn is refused.
    answered_ = true;
    dismiss_ = nullptr;
    for (auto* button : buttons_)
        button->set_sensitive(false);
    // The callback holds a weak pointer and the generation it was queued under; it runs only if
    // this object still exists and no later present or close has bumped the count, e.g. queued at
    // 3, closed to 4, dropped.
    Glib::signal_idle().connect_once([alive = std::weak_ptr<int>(generation_), shown = *generation_,
                                      action = std::move(action)] {
        if (auto generation = alive.lock(); generation && *generation == shown)
            action();
    });
}

void GtkUpdateWindows::showAvailable(const updates::AvailableUpdateView& update,
                                     updates::ChoiceReply answer) {
    // Shared by every button's handler and the dismiss answer, since one reply must be reachable
    // from several of them.
    auto reply = std::make_shared<updates::ChoiceReply>(std::move(answer));
    const std::string heading = update.critical ? "An important update to Tessary is available"
                                                : "A new version of Tessary is available";
    std::string message = "Tessary " + update.version + " is now available \u2014 you have " +
                          update.runningVersion + ".";
    message += update.informationOnly ? " Read about it on the web."
                                      : " Would you like to install it now?";

    std::vector<Button> buttons;
    // A critical update offers no Skip button.
    if (!update.critical)
        buttons.push_back(
            {"_Skip This Version", [reply] { (*reply)(updates::UpdateChoice::skip); }});
    buttons.push_back({"Remind Me _Later", [reply] { (*reply)(updates::UpdateChoice::dismiss); }});
    if (update.informationOnly) {
        buttons.push_back({"_Learn More\u2026",
                           [this, reply, url = update.informationURL.value_or("")] {
                               // Learn More opens the information page and then reports install.
                               openLink(window_.get(), url);
                               (*reply)(updates::UpdateChoice::install);
                           },
                           true});
    } else {
        buttons.push_back(
            {"_Install Update", [reply] { (*reply)(updates::UpdateChoice::install); }, true});
    }
    // Escape and the close button answer like Remind Me Later.
    present(heading, message, std::move(buttons),
            [reply] { (*reply)(updates::UpdateChoice::dismiss); });

    // The notes are added after present, which rebuilds content_; its show_all has already run, so
    // each new widget is shown on its own.
    if (update.notes) {
        // Kept for notes(); present clears it for every other content.
        notes_ = *update.notes;
        auto* title = Gtk::make_managed<Gtk::Label>();
        title->set_markup_with_mnemonic("<b>_Release Notes:</b>");
        title->set_xalign(0);
        auto* view = Gtk::make_managed<Gtk::TextView>();
        view->get_buffer()->set_text(*update.notes);
        view->set_editable(false);
        view->set_cursor_visible(false);
        view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
        view->set_left_margin(6);
        view->set_right_margin(6);
        // The title's mnemonic moves focus into the notes view.
        title->set_mnemonic_widget(*view);
        auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroll->set_shadow_type(Gtk::SHADOW_IN);
        scroll->set_size_request(420, 180);
        scroll->add(*view);
        content_->pack_start(*title, Gtk::PACK_SHRINK);
        content_->pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
        title->show();
        scroll->show_all();
    } else if (update.notesURL) {
        auto* link =
            Gtk::make_managed<Gtk::LinkButton>(*update.notesURL, "Read the _Release Notes");
        link->set_use_underline(true);
        link->set_halign(Gtk::ALIGN_START);
        content_->pack_start(*link, Gtk::PACK_SHRINK);
        link->show();
    }
}

void GtkUpdateWindows::showChecking(std::function<void()> cancel) {
    const std::string heading = "Checking for updates\u2026";
    // The same cancel answer serves the button, Escape and the close button.
    present(heading, "Tessary is asking the update server for a newer version.",
            {{"_Cancel", cancel, true}}, cancel);
    progress_ = Gtk::make_managed<Gtk::ProgressBar>();
    progress_->set_size_request(360, -1);
    // A single pulse puts the bar in activity mode; it moves again only when pulsed again.
    progress_->pulse();
    progress_->get_accessible()->set_name(heading);
    content_->pack_start(*progress_, Gtk::PACK_SHRINK);
    progress_->show();
}

void GtkUpdateWindows::showDownloading(const std::string& version, std::function<void()> cancel) {
    present("Downloading Tessary " + version + "\u2026",
            "Tessary checks the update when it has arrived, before anything is installed.",
            {{"_Cancel", cancel, true}}, cancel);
    progress_ = Gtk::make_managed<Gtk::ProgressBar>();
    progress_->set_show_text(true);
    progress_->set_text("Connecting\u2026");
    progress_->set_size_request(360, -1);
    // A bar has no words of its own; it is read by what it measures.
    progress_->get_accessible()->set_name(heading_->get_text());
    content_->pack_start(*progress_, Gtk::PACK_SHRINK);
    progress_->show();
}

void GtkUpdateWindows::showProgress(std::uint64_t received, std::uint64_t total) {
    if (!progress_)
        return;
    // A total of 0 means the size is unknown: the bar pulses and shows only the bytes received.
    if (total == 0) {
        progress_->pulse();
        progress_->set_text(sizeText(received));
        return;
    }
    // Clamped to 1 in case more arrives than the total, e.g. 500 of 1000 gives 0.5 and "500 bytes
    // of 1.0 kB".
    progress_->set_fraction(
        std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
    progress_->set_text(sizeText(received) + " of " + sizeText(total));
}

void GtkUpdateWindows::showWorking(const std::string& text) {
    // No buttons and no dismiss answer: this content ends only with the next present or close.
    present(text, "This takes a moment.", {}, nullptr);
    progress_ = Gtk::make_managed<Gtk::ProgressBar>();
    progress_->set_size_request(360, -1);
    progress_->pulse();
    progress_->get_accessible()->set_name(text);
    content_->pack_start(*progress_, Gtk::PACK_SHRINK);
    progress_->show();
}

void GtkUpdateWindows::showReadyToInstall(const std::string& version,
                                          std::function<void(bool install)> answer) {
    auto reply = std::make_shared<std::function<void(bool)>>(std::move(answer));
    // Later, Escape and the close button all reply false; only Install and Relaunch replies true.
    present("Ready to Install",
            "Tessary " + version +
                " is downloaded and ready. Tessary quits, installs the update and opens again.",
            {{"_Later", [reply] { (*reply)(false); }},
             {"Install and _Relaunch", [reply] { (*reply)(true); }, true}},
            [reply] { (*reply)(false); });
}

void GtkUpdateWindows::showUpToDate(const std::string& runningVersion, std::function<void()> done) {
    present("You\u2019re up to date!",
            "Tessary " + runningVersion + " is the newest version available.",
            {{"_OK", done, true}}, done);
}

void GtkUpdateWindows::showError(const std::string& message, std::function<void()> done) {
    present("Update Error", message, {{"_OK", done, true}}, done);
}

void GtkUpdateWindows::close() {
    *generation_ += 1;
    dismiss_ = nullptr;
    buttons_.clear();
    progress_ = nullptr;
    if (window_)
        window_->hide();
}

bool GtkUpdateWindows::applicationIsActive() const {
    // True while either the main window or the update window has focus.
    const Gtk::Window* main = mainWindow_ ? mainWindow_() : nullptr;
    return (main && main->is_active()) || (window_ && window_->is_active());
}

std::string GtkUpdateWindows::heading() const {
    // These readers give nothing while the window is hidden, even though the widgets of the last
    // content remain.
    return heading_ && window_ && window_->get_visible() ? std::string(heading_->get_text()) : "";
}

std::string GtkUpdateWindows::message() const {
    return message_ && window_ && window_->get_visible() ? std::string(message_->get_text()) : "";
}

std::vector<Gtk::Button*> GtkUpdateWindows::buttons() const {
    return window_ && window_->get_visible() ? buttons_ : std::vector<Gtk::Button*>{};
}

std::string GtkUpdateWindows::notes() const {
    // Not tied to visibility, unlike the readers above: it gives the notes of the last content
    // shown.
    return notes_;
}

}  // namespace tessary::platform
