// Replaces the settings file and the autostart entry twice each, for a test
// that watches the system calls: tessary_durable_replace_probe SETTINGS
// AUTOSTART-FOLDER PROGRAM. Exits with 0 when every write succeeded.

#include <cstdio>

#include "platform/AutostartEntry.h"
#include "platform/FileDefaults.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: tessary_durable_replace_probe SETTINGS AUTOSTART-FOLDER PROGRAM\n",
                   stderr);
        return 2;
    }
    tessary::platform::FileDefaults settings(argv[1]);
    tessary::platform::AutostartEntry entry(argv[2], argv[3]);
    bool written = true;
    for (const char* folder : {"/first", "/second"}) {
        written = written && settings.setString("Tessary.repository", folder).has_value();
        written = written && entry.registerItem().has_value();
    }
    return written ? 0 : 1;
}
