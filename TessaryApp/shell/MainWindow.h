#pragma once

// The main window: a header bar with the app's menu, and the web workspace as
// its content. Its title follows the store's window title; closing it only
// hides it, the app keeps running.

#include <giomm/menumodel.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/menubutton.h>

#include <memory>

#include "core/Scheduler.h"
#include "core/UpdateCoalescer.h"
#include "integrations/AppUpdater.h"
#include "integrations/UsageTelemetry.h"
#include "platform/ApplicationFocus.h"
#include "preferences/AppPreferences.h"
#include "store/AppStore.h"
#include "web/WebWorkspaceView.h"

namespace tessary::shell {

class MainWindow : public Gtk::ApplicationWindow {
  public:
    struct Parts {
        core::Scheduler& scheduler;
        store::AppStore& store;
        integrations::AppUpdater& updater;
        integrations::UsageTelemetry& telemetry;
        preferences::AppPreferences& preferences;
        platform::FocusFlag& focus;
    };

    MainWindow(Parts parts, web::WebWorkspaceTargets targets, web::WebWorkspaceSetup setup,
               const Glib::RefPtr<Gio::MenuModel>& menu);

    // Fires each time the window is shown.
    [[nodiscard]] sigc::signal<void()>& contentShown() { return contentShown_; }

    // Paints the window and the page's surface for the light or dark look.
    void setTone(web::SurfaceTone tone);

    [[nodiscard]] web::WebWorkspaceView& workspace() { return *workspace_; }

  protected:
    bool on_delete_event(GdkEventAny* event) override;
    void on_show() override;

  private:
    // 1120 x 880 with the header bar where the monitor's work area holds it,
    // the work area where it does not, never below the content's minimum.
    void fitDefaultSize();

    Parts parts_;
    Gtk::HeaderBar header_;
    Gtk::MenuButton menuButton_;
    Glib::RefPtr<Gtk::CssProvider> surfaceStyle_;
    std::unique_ptr<web::WebWorkspaceView> workspace_;
    sigc::signal<void()> contentShown_;
    // Once per main-loop turn after changes: the page's document and the title.
    core::UpdateCoalescer documentRefresh_;
    core::UpdateCoalescer titleRefresh_;
};

}  // namespace tessary::shell
