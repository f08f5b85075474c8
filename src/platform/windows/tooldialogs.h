// What vellumine-show.exe's `make` asks and tells through the system's
// dialogs (tooldialogs.cpp), for the Start menu's "Make a show from a folder".
#pragma once

#include <string>

// The system's folder dialog; false when the user cancels.
bool askForFolder(const std::string& title, std::string& folder);
// The system's Save As dialog for a show file, starting at suggested; false
// when the user cancels.
bool askForShowFile(const std::string& suggested, std::string& path);
// A message box; problem gives it the error icon.
void tellUser(const std::string& caption, const std::string& text, bool problem);
