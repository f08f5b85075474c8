// GTK on its display, shared by the GTK plugins (the dialog view and the
// message box); built into each of them.
#pragma once

namespace platform {

// Sets GTK up on its display at the first call that finds one, and from then
// on removes the temporary files (the dialog's logo, a show's media under a
// box) before GDK ends the process on the display's loss, as it does at once.
bool gtkDisplayReady();

}  // namespace platform
