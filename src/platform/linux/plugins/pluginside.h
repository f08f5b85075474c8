// A plugin's side of the program's calls (pluginside.cpp, built into every
// plugin): the table the program gave when it loaded the plugin.
#pragma once

#include "platform/linux/kernel/plugincalls.h"

namespace platform {

const VelluminePlatformCalls& programCalls();

}  // namespace platform
