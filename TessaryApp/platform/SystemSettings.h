#pragma once

// Opening the desktop's own settings where the user can change what the app
// may not change itself.

namespace tessary::platform {

enum class SettingsPane { notifications, loginItems };

class SystemSettings {
  public:
    virtual ~SystemSettings() = default;
    // Does nothing where the desktop has no such settings program.
    virtual void open(SettingsPane pane) = 0;
};

}  // namespace tessary::platform
