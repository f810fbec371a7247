#pragma once

// The standard update windows in GTK: one "Software Update" window at a time
// over the main window, whose content follows the update cycle (an update is
// available, downloading, checking, ready to install, up to date, an error).
//
// Every button has a mnemonic and the default answer is the default button;
// Escape or the window manager's close button gives the gentlest answer
// (Remind Me Later, Cancel, Later, OK). Answers are handed back on a later
// turn of the main loop, so the updater may replace or close the window from
// inside its callback.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updates/UpdateWindows.h"

namespace tessary::platform {

class GtkUpdateWindows final : public updates::UpdateWindows {
  public:
    // The main window, asked each time (the windows stay over it); may give
    // null.
    explicit GtkUpdateWindows(std::function<Gtk::Window*()> mainWindow);
    ~GtkUpdateWindows() override;
    GtkUpdateWindows(const GtkUpdateWindows&) = delete;
    GtkUpdateWindows& operator=(const GtkUpdateWindows&) = delete;

    void showAvailable(const updates::AvailableUpdateView& update,
                       updates::ChoiceReply answer) override;
    void showChecking(std::function<void()> cancel) override;
    void showDownloading(const std::string& version, std::function<void()> cancel) override;
    void showProgress(std::uint64_t received, std::uint64_t total) override;
    void showWorking(const std::string& text) override;
    void showReadyToInstall(const std::string& version,
                            std::function<void(bool install)> answer) override;
    void showUpToDate(const std::string& runningVersion, std::function<void()> done) override;
    void showError(const std::string& message, std::function<void()> done) override;
    void close() override;
    [[nodiscard]] bool applicationIsActive() const override;

    // What is on screen, for tests and for reading the window's text.
    [[nodiscard]] Gtk::Window* window() const { return window_.get(); }
    [[nodiscard]] std::string heading() const;
    [[nodiscard]] std::string message() const;
    [[nodiscard]] std::vector<Gtk::Button*> buttons() const;
    [[nodiscard]] Gtk::ProgressBar* progressBar() const { return progress_; }
    [[nodiscard]] std::string notes() const;

  private:
    struct Button {
        std::string label;  // with its mnemonic
        std::function<void()> action;
        bool isDefault = false;
    };

    // Shows a fresh content; `dismiss` runs for Escape and the close button.
    void present(const std::string& heading, const std::string& message,
                 std::vector<Button> buttons, std::function<void()> dismiss);
    // Runs `action` once, on a later turn, and forgets every other answer of
    // the current content.
    void answer(std::function<void()> action);
    void ensureWindow();

    std::function<Gtk::Window*()> mainWindow_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Box* content_ = nullptr;
    Gtk::Label* heading_ = nullptr;
    Gtk::Label* message_ = nullptr;
    Gtk::ProgressBar* progress_ = nullptr;
    std::string notes_;
    std::vector<Gtk::Button*> buttons_;
    std::function<void()> dismiss_;
    bool answered_ = false;
    // Renewed with each content, so an answer queued for an older one is
    // dropped.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace tessary::platform
