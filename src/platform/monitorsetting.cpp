// Reading the "Monitors" setting for the full-screen framework, which needs it
// before the first window exists.
#include <cstdio>

#include "platform/monitorlayout.h"
#include "platform/winapi.h"
#include "resources/resource.h"
#include "shell/config.h"

MonitorsMode readMonitorsSetting() {
    char file[13] = {};
    LoadStringA(hMainInstance, IDS_SETTINGS_FILE, file, sizeof file);
    char text[64] = {};
    GetPrivateProfileStringA(settingsSection, monitorsKey, "primary", text, sizeof text, file);
    MonitorsMode mode = MonitorsMode::primary;
    if (!parseMonitorsMode(text, mode))
        std::fprintf(stderr,
                     "vellumine: %s=%s in %s is none of primary, each, mirror, span; the show plays on the "
                     "primary monitor\n",
                     monitorsKey, text, file);
    return mode;
}
