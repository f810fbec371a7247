#include "shell/MainWindow.h"

#include "core/Log.h"

namespace tessary::shell {

namespace {

// 1120 x 880 for the whole window, the title bar included; at least 740 x 650
// for the content.
constexpr int defaultWidth = 1120;
constexpr int defaultHeight = 880;
constexpr int minimumWidth = 740;
constexpr int minimumHeight = 650;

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

    int headerHeight = 0;
    int naturalHeight = 0;
    header_.get_preferred_height(headerHeight, naturalHeight);
    set_default_size(defaultWidth, defaultHeight - naturalHeight);

    workspace_ = std::make_unique<web::WebWorkspaceView>(targets, std::move(setup));
    workspace_->widget().set_size_request(minimumWidth, minimumHeight);
    add(workspace_->widget());
    get_style_context()->add_provider(surfaceStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    documentRefresh_.observe(parts_.store.willChange);
    documentRefresh_.observe(parts_.updater.willChange);
    documentRefresh_.observe(parts_.telemetry.willChange);
    documentRefresh_.observe(parts_.preferences.willChange);
    titleRefresh_.observe(parts_.store.willChange);

    property_is_active().signal_changed().connect(
        [this] { parts_.focus.set(property_is_active().get_value()); });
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
