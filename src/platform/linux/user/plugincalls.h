// The calls of gdi and user in the plugins' table (kernel/plugincalls.h),
// filled in by the loader of a plugin that makes them (plugincalls.cpp); the
// dialog manager's calls are filled in by the dialogs' loader (dialog.cpp), so
// that a program with boxes and no dialogs links none of them.
#pragma once

namespace platform {

void fillUserPluginCalls();

}  // namespace platform
