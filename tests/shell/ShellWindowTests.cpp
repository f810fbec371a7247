// The shell's GTK pieces under a real display: the quit question's dialog,
// the folder panel, the light and dark look, and the fonts registered for the
// process.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/settings.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FakeAppearanceService.h"
#include "platform/gtk/GtkAppearance.h"
#include "platform/gtk/GtkFolderChooser.h"
#include "platform/gtk/GtkTaskbarPresence.h"
#include "shell/Fonts.h"
#include "shell/QuitDialog.h"

namespace tessary::shell {
namespace {

bool haveDisplay() {
    static const bool ready = [] {
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    return ready;
}

#define REQUIRE_DISPLAY()                                     \
    do {                                                      \
        if (!haveDisplay())                                   \
            GTEST_SKIP() << "no display; run under xvfb-run"; \
    } while (false)

GtkWidget* findCheckButton(GtkWidget* widget) {
    if (GTK_IS_CHECK_BUTTON(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = findCheckButton(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// What assistive technology reads as the name of a widget.
std::string accessibleName(GtkWidget* widget) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name ? name : "";
}

// Presses Alt and a letter in `window`, as the keyboard would: GTK looks the
// letter up among the window's mnemonics and presses what it names.
bool pressMnemonic(GtkWidget* window, guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.keyval = keyval;
    event->key.state = GDK_MOD1_MASK;
    event->key.time = GDK_CURRENT_TIME;
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    const bool handled = gtk_window_activate_key(GTK_WINDOW(window), &event->key);
    gdk_event_free(event);
    return handled;
}

// What the test saw of the dialog, and how it answers it.
struct Reader {
    gint response = GTK_RESPONSE_NONE;
    bool tick = false;
    // Set: the dialog is answered by these mnemonics (Alt and each letter)
    // instead of the response and the tick above.
    std::vector<guint> keys;
    bool keysTaken = true;
    bool closedUnanswered = false;
    // How often the dialog was found on screen before the keys were pressed.
    int looks = 0;
    bool seen = false;
    std::string text;
    std::string secondary;
    std::string title;
    std::string name;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    bool quitIsDefault = false;
    bool hasCheck = false;
    // Set: the dialog is closed through the question's dismiss() instead of
    // a response of its own.
    QuitQuestion* dismissVia = nullptr;
};

// Keys that answer nothing must fail the test rather than leave it waiting:
// this closes a dialog still open long after its keys were pressed.
gboolean closeUnanswered(gpointer data) {
    auto& reader = *static_cast<Reader*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) {
        if (GTK_IS_MESSAGE_DIALOG(window->data) &&
            gtk_widget_get_mapped(GTK_WIDGET(window->data))) {
            reader.closedUnanswered = true;
            gtk_dialog_response(GTK_DIALOG(window->data), GTK_RESPONSE_DELETE_EVENT);
        }
    }
    g_list_free(windows);
    return G_SOURCE_REMOVE;
}

gboolean answerDialog(gpointer data) {
    auto& reader = *static_cast<Reader*>(data);
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* dialog = nullptr;
    for (GList* window = windows; window; window = window->next)
        if (GTK_IS_MESSAGE_DIALOG(window->data) && gtk_widget_get_mapped(GTK_WIDGET(window->data)))
            dialog = GTK_WIDGET(window->data);
    g_list_free(windows);
    if (!dialog)
        return G_SOURCE_CONTINUE;
    // GTK gathers a new window's mnemonics once it is idle after showing it;
    // keys pressed any earlier find none.
    if (!reader.keys.empty() && ++reader.looks < 5)
        return G_SOURCE_CONTINUE;

    reader.seen = true;
    reader.title =
        gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
    reader.name = accessibleName(dialog);
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, "message-type", &reader.type,
                 nullptr);
    reader.text = text ? text : "";
    reader.secondary = secondary ? secondary : "";
    g_free(text);
    g_free(secondary);
    // The controls as a screen reader names them, without the mnemonics' marks.
    GtkWidget* quit = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    reader.quitIsDefault = quit && gtk_widget_has_default(quit) && accessibleName(quit) == "Quit";
    GtkWidget* check =
        findCheckButton(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
    reader.hasCheck = check && accessibleName(check) == "Don't ask again";
    if (!reader.keys.empty()) {
        // The last key answers the dialog: a button pressed by its mnemonic
        // shows itself pressed for a moment, then answers, and run() returns.
        for (const guint key : reader.keys)
            reader.keysTaken = pressMnemonic(dialog, key) && reader.keysTaken;
        return G_SOURCE_REMOVE;
    }
    if (check)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), reader.tick);
    if (reader.dismissVia)
        reader.dismissVia->dismiss();
    else
        gtk_dialog_response(GTK_DIALOG(dialog), reader.response);
    return G_SOURCE_REMOVE;
}

TEST(QuitDialog, AsksWithQuitAsTheDefaultAndReportsTheChoiceAndTheCheck) {
    REQUIRE_DISPLAY();
    using Choice = QuitGuard::Answer::Choice;
    using Reminder = QuitGuard::Answer::Reminder;
    enum class Closed { byResponse, byDismiss, byKeys };
    struct Case {
        gint response;
        bool tick;
        Closed closed;
        Choice choice;
        Reminder reminder;
        std::vector<guint> keys = {};
    };
    const Case cases[] = {
        {GTK_RESPONSE_ACCEPT, false, Closed::byResponse, Choice::quit, Reminder::keepAsking},
        {GTK_RESPONSE_ACCEPT, true, Closed::byResponse, Choice::quit, Reminder::dontAskAgain},
        {GTK_RESPONSE_CANCEL, true, Closed::byResponse, Choice::cancel, Reminder::dontAskAgain},
        // Closing the dialog by other means is no "Quit".
        {GTK_RESPONSE_DELETE_EVENT, false, Closed::byResponse, Choice::cancel,
         Reminder::keepAsking},
        // The session ending under the question answers it with "Cancel".
        {GTK_RESPONSE_NONE, true, Closed::byDismiss, Choice::cancel, Reminder::dontAskAgain},
        // From the keyboard: Alt+D ticks the check, Alt+Q quits, Alt+C cancels.
        {GTK_RESPONSE_NONE,
         false,
         Closed::byKeys,
         Choice::quit,
         Reminder::dontAskAgain,
         {GDK_KEY_d, GDK_KEY_q}},
        {GTK_RESPONSE_NONE,
         false,
         Closed::byKeys,
         Choice::cancel,
         Reminder::keepAsking,
         {GDK_KEY_c}},
    };
    const QuitGuard::Warning warning{"2 generals have sessions attached to Tessary.",
                                     "While Tessary is closed, ..."};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        QuitQuestion question;
        Reader reader;
        reader.response = c.response;
        reader.tick = c.tick;
        reader.dismissVia = c.closed == Closed::byDismiss ? &question : nullptr;
        reader.keys = c.keys;
        const guint source = g_timeout_add(20, answerDialog, &reader);
        const guint guard =
            c.keys.empty() ? 0 : g_timeout_add_seconds(20, closeUnanswered, &reader);
        const auto answer = question.ask(nullptr, warning);
        if (!reader.seen)
            g_source_remove(source);
        if (guard && !reader.closedUnanswered)
            g_source_remove(guard);
        ASSERT_TRUE(reader.seen);
        EXPECT_TRUE(reader.keysTaken);
        EXPECT_FALSE(reader.closedUnanswered);
        EXPECT_EQ(reader.title, "Quit Tessary?");
        EXPECT_EQ(reader.name, "Quit Tessary?");
        EXPECT_EQ(reader.text, warning.title);
        EXPECT_EQ(reader.secondary, warning.detail);
        EXPECT_EQ(reader.type, GTK_MESSAGE_WARNING);
        EXPECT_TRUE(reader.quitIsDefault);
        EXPECT_TRUE(reader.hasCheck);
        EXPECT_EQ(answer.choice, c.choice);
        EXPECT_EQ(answer.reminder, c.reminder);
    }
}

GtkWidget* findWidget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& match) {
    if (match(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = findWidget(GTK_WIDGET(child->data), match);
    g_list_free(children);
    return found;
}

// The file chooser dialog on screen: what GTK shows for a native chooser when
// no portal is used, as in the test's session.
GtkWidget* shownFileChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* window = windows; window; window = window->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(window->data) &&
            gtk_widget_get_visible(GTK_WIDGET(window->data)))
            found = GTK_WIDGET(window->data);
    g_list_free(windows);
    return found;
}

bool spinUntil(const std::function<bool()>& condition) {
    const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!condition()) {
        if (g_get_monotonic_time() > end)
            return false;
        gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
    return true;
}

TEST(GtkFolderChooser, OffersExistingFoldersWithoutBlockingTheWindow) {
    REQUIRE_DISPLAY();
    gchar* made = g_dir_make_tmp("tessary-chooser-XXXXXX", nullptr);
    ASSERT_TRUE(made);
    const std::string folder = made;
    g_free(made);
    Gtk::Window window;
    window.show();
    platform::GtkFolderChooser chooser([&] { return &window; });

    struct Case {
        gint response;
        std::optional<std::string> expected;
        // Set: answered from the keyboard, Alt and this letter, instead.
        std::optional<guint> mnemonic = std::nullopt;
    };
    const Case cases[] = {
        {GTK_RESPONSE_ACCEPT, folder},
        {GTK_RESPONSE_CANCEL, std::nullopt},
        // The accept button's first letter: "Add folder".
        {GTK_RESPONSE_NONE, folder, GDK_KEY_a},
        // GTK's own "Cancel".
        {GTK_RESPONSE_NONE, std::nullopt, GDK_KEY_c},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        std::optional<std::optional<std::string>> answer;
        chooser.chooseFolder({"Add a folder to Tessary", "Add folder"},
                             [&](std::optional<std::string> chosen) { answer = chosen; });
        ASSERT_TRUE(spinUntil([] { return shownFileChooser() != nullptr; }));
        GtkWidget* dialog = shownFileChooser();
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Add a folder to Tessary");
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window.gobj());
        // Not modal: no grab holds the input, so the window below still
        // takes clicks and keys.
        EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        EXPECT_EQ(gtk_grab_get_current(), nullptr);

        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
        ASSERT_TRUE(spinUntil([&] {
            gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
            const bool there = current && folder == current;
            g_free(current);
            return there;
        }));
        // No way to make a folder: while it browses a folder, the chooser
        // shows no "Create Folder" button.
        GtkWidget* create = findWidget(dialog, [](GtkWidget* widget) {
            gchar* tip = gtk_widget_get_tooltip_text(widget);
            const bool isCreate = tip && std::string(tip) == "Create Folder";
            g_free(tip);
            return isCreate;
        });
        ASSERT_TRUE(create);
        EXPECT_FALSE(gtk_widget_get_visible(create));
        EXPECT_FALSE(gtk_file_chooser_get_create_folders(GTK_FILE_CHOOSER(dialog)));
        if (c.mnemonic) {
            ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(dialog); }));
            const bool taken = pressMnemonic(dialog, *c.mnemonic);
            EXPECT_TRUE(taken);
            // A key that is not taken closes nothing; the dialog is closed so the test goes on.
            if (!taken)
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
            ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
            EXPECT_EQ(*answer, c.expected);
            continue;
        }
        gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected);
    }
    std::filesystem::remove(folder);
}

TEST(GtkTaskbarPresence, TheEntryCanBeHiddenUnderX11) {
    REQUIRE_DISPLAY();
    // The Wayland side, where it cannot, runs under weston in its own test.
    EXPECT_TRUE(platform::GtkTaskbarPresence().canHide());
}

TEST(GtkAppearance, SetsPreferDarkFromTheChoiceAndTheDesktopScheme) {
    REQUIRE_DISPLAY();
    using platform::Appearance;
    using platform::ColorScheme;
    auto settings = Gtk::Settings::get_default();
    const bool original = settings->property_gtk_application_prefer_dark_theme().get_value();
    struct Case {
        Appearance appearance;
        ColorScheme scheme;
        bool dark;
    };
    const Case cases[] = {
        {Appearance::dark, ColorScheme::preferLight, true},
        {Appearance::light, ColorScheme::preferDark, false},
        {Appearance::system, ColorScheme::preferDark, true},
        {Appearance::system, ColorScheme::preferLight, false},
        // No preference on the desktop: the toolkit's own value stays.
        {Appearance::system, ColorScheme::noPreference, original},
    };
    platform::FakeColorSchemeSource scheme;
    {
        platform::GtkAppearance appearance(scheme);
        int toneChanges = 0;
        appearance.toneChanged().connect([&] { ++toneChanges; });
        for (const auto& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.appearance) * 10 + static_cast<int>(c.scheme));
            appearance.apply(Appearance::light);
            scheme.change(c.scheme);
            appearance.apply(c.appearance);
            EXPECT_EQ(settings->property_gtk_application_prefer_dark_theme().get_value(), c.dark);
            EXPECT_EQ(appearance.isDark(), c.dark);
        }
        // "system" follows the desktop when it changes later.
        appearance.apply(Appearance::system);
        const int before = toneChanges;
        scheme.change(ColorScheme::preferDark);
        EXPECT_TRUE(appearance.isDark());
        scheme.change(ColorScheme::preferLight);
        EXPECT_FALSE(appearance.isDark());
        EXPECT_EQ(toneChanges, before + 2);
    }
    settings->property_gtk_application_prefer_dark_theme().set_value(original);
}

// The files fontconfig knows for a family.
std::vector<std::string> filesOfFamily(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::vector<std::string> files;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return files;
}

TEST(Fonts, TheBundledFacesBecomeAvailableToTheProcess) {
    const std::filesystem::path resources = TESSARY_RESOURCES_DIR;
    if (!std::filesystem::exists(bundledFace(resources, regularFace)))
        GTEST_SKIP() << "the page's fonts are not built";
    const auto fromBundle = [&] {
        int count = 0;
        for (const auto& file : filesOfFamily("IBM Plex Mono"))
            count += file.rfind(resources.string(), 0) == 0 ? 1 : 0;
        return count;
    };
    ASSERT_EQ(fromBundle(), 0);
    registerFonts(std::filesystem::path("/nonexistent/tessary"));  // skipped quietly
    registerFonts(resources);
    EXPECT_EQ(fromBundle(), 2);
}

}  // namespace
}  // namespace tessary::shell
