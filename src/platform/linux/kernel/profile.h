// How the profile functions tell the user that settings could not be saved.
// The kernel cannot show a box itself (boxes are USER's), so USER installs
// its message box here when it is linked in; without it the text goes to
// standard error. Window thread only.
#pragma once

namespace platform {

using ProfileFailureReporter = void (*)(const char* text);
void setProfileFailureReporter(ProfileFailureReporter reporter);

}  // namespace platform
