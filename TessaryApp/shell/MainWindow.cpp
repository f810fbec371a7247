#include "shell/MainWindow.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

#include <algorithm>
#include <optional>

#include "core/Log.h"

namespace tessary::shell {

namespace {

// 1120 x 880 for the whole window, the title bar included; at least 740 x 650
// for the content.
constexpr int defaultWidth = 1120;
constexpr int defaultHeight = 880;
constexpr int minimumWidth = 740;
constexpr int minimumHeight = 650;

// The work area (the monitor less the desktop's panels) of the monitor a new
// window opens on: the primary one, which X11 always names, else the first.
std::optional<Gdk::Rectangle> workArea(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display)
        return std::nullopt;
    auto monitor = display->get_primary_monitor();
    if (!monitor)
        monitor = display->get_monitor(0);
    if (!monitor)
        return std::nullopt;
    Gdk::Rectangle area;
    monitor->get_workarea(area);
    return area;
}

}  // namespace

MainWindow::MainWindow(Parts parts, web::WebWorkspaceTargets targets, web::WebWorkspaceSetup setup,
                       const Glib::RefPtr<Gio::MenuModel>& menu)
    : parts_(parts),
      surfaceStyle_(Gtk::CssProvider::create()),
      documentRefresh_(parts.scheduler, [this] { workspace_->refresh(); }),
      titleRefresh_(parts.scheduler, [this] { set_title(parts_.store.windowTitle()); }) {
    header_.set_show_close_button(true);
    menuButton_.set_menu_model(menu);
    menuButton_.set_image_from_icon_name("open-menu-symbolic", Gtk::ICON_SIZE_BUTTON);
    menuButton_.set_tooltip_text("Menu");
    header_.pack_end(menuButton_);
    header_.show_all();
    set_titlebar(header_);
    set_title(parts_.store.windowTitle());

    workspace_ = std::make_unique<web::WebWorkspaceView>(targets, std::move(setup));
    workspace_->widget().set_size_request(minimumWidth, minimumHeight);
    add(workspace_->widget());
    fitDefaultSize();
    get_style_context()->add_provider(surfaceStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    documentRefresh_.observe(parts_.store.willChange);
    documentRefresh_.observe(parts_.updater.willChange);
    documentRefresh_.observe(parts_.telemetry.willChange);
    documentRefresh_.observe(parts_.preferences.willChange);
    titleRefresh_.observe(parts_.store.willChange);

    property_is_active().signal_changed().connect(
        [this] { parts_.focus.set(property_is_active().get_value()); });
}

void MainWindow::fitDefaultSize() {
    // GTK sizes the content; the header bar comes on top of it.
    int headerMinimum = 0;
    int headerHeight = 0;
    header_.get_preferred_height(headerMinimum, headerHeight);
    int width = defaultWidth;
    int height = defaultHeight;

    if (const auto area = workArea(get_display())) {
        // Without a compositor GTK draws a solid frame around the window,
        // which must fit too; with one the frame is a shadow that may reach
        // past the work area. The window's minimum size is its content's,
        // the header bar's and that frame's together.
        int frameWidth = 0;
        int frameHeight = 0;
        if (get_style_context()->has_class("solid-csd")) {
            int windowMinimum = 0;
            int windowNatural = 0;
            int contentMinimum = 0;
            int contentNatural = 0;
            int headerWidth = 0;
            int headerNaturalWidth = 0;
            get_preferred_width(windowMinimum, windowNatural);
            workspace_->widget().get_preferred_width(contentMinimum, contentNatural);
            header_.get_preferred_width(headerWidth, headerNaturalWidth);
            frameWidth = windowMinimum - std::max(contentMinimum, headerWidth);
            get_preferred_height(windowMinimum, windowNatural);
            workspace_->widget().get_preferred_height(contentMinimum, contentNatural);
            frameHeight = windowMinimum - contentMinimum - headerMinimum;
        }
        width = std::min(width, area->get_width() - std::max(frameWidth, 0));
        height = std::min(height, area->get_height() - std::max(frameHeight, 0));
    }
    // On a screen too small for the minimum the window keeps it and reaches
    // past the screen's edge, as the content cannot be smaller.
    set_default_size(std::max(width, minimumWidth), std::max(height - headerHeight, minimumHeight));
}

void MainWindow::setTone(web::SurfaceTone tone) {
    const auto color = web::surfaceColor(tone);
    surfaceStyle_->load_from_data("window { background-color: rgb(" + std::to_string(color.red) +
                                  "," + std::to_string(color.green) + "," +
                                  std::to_string(color.blue) + "); }");
    workspace_->setTone(tone);
}

bool MainWindow::on_delete_event(GdkEventAny*) {
    // Closing the window leaves the app running with its engine, tray item
    // and notifications; the window comes back on the next launch.
    hide();
    return true;
}

void MainWindow::on_show() {
    Gtk::ApplicationWindow::on_show();
    log::startupStep("window shown");
    contentShown_.emit();
}

}  // namespace tessary::shell
