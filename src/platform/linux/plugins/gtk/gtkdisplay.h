// GTK on its display, shared by the GTK plugins (the dialog view and the
// message box); built into each of them.
#pragma once

namespace platform {

// Sets GTK up on its display at the first call that finds one, and from then
// on removes the temporary files (the dialog's logo, a show's media under a
// box) before GDK ends the process on the display's loss, as it does at once.
bool gtkDisplayReady();

// The modal loop of a box or a dialog, until ended is set: GTK's events, then
// the message loop's own turn (runLoopTurn: the loop's services, posted
// messages, paints, timers) on the program's windows, as any loop runs it;
// between turns it sleeps until the next timer is due, 10 ms at most, so that
// GTK's events are seen that often.
void runModalLoop(const bool& ended);

}  // namespace platform
