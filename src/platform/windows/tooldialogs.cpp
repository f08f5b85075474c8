// The system's dialogs that vellumine-show.exe's `make` uses (tooldialogs.h).
#include "platform/windows/tooldialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>

bool askForFolder(const std::string& title, std::string& folder) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOA browse{};
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    bool chosen = false;
    if (PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&browse)) {
        char choice[MAX_PATH] = "";
        if (SHGetPathFromIDListA(item, choice) && choice[0]) {
            folder = choice;
            chosen = true;
        }
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return chosen;
}

bool askForShowFile(const std::string& suggested, std::string& path) {
    char file[MAX_PATH] = "";
    if (suggested.size() < sizeof file)
        std::memcpy(file, suggested.c_str(), suggested.size() + 1);
    OPENFILENAMEA save{};
    save.lStructSize = sizeof save;
    save.lpstrFilter = "Shows (*.DAT)\0*.DAT\0";
    save.lpstrFile = file;
    save.nMaxFile = sizeof file;
    save.lpstrDefExt = "DAT";
    save.lpstrTitle = "Save the show as";
    save.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&save))
        return false;
    path = file;
    return true;
}

void tellUser(const std::string& caption, const std::string& text, bool problem) {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | (problem ? MB_ICONERROR : MB_ICONINFORMATION));
}
