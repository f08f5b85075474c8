// The settings dialog's choice of a show: the system's folder dialog, which
// shows files too, so that one dialog takes a show file or a folder.
#include <cstring>

#include "platform/winapi.h"

#include <objbase.h>
#include <shlobj.h>

namespace {

// Opens the dialog at the current choice, or at its folder when it names a file.
int CALLBACK startAtCurrent(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data)
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

}  // namespace

bool askForShow(HWND owner, const char* current, char* path, std::size_t size) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOA browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = "Choose a show file (.DAT) or a folder of photos:";
    browse.ulFlags = BIF_BROWSEINCLUDEFILES | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    browse.lpfn = startAtCurrent;
    browse.lParam = reinterpret_cast<LPARAM>(current && *current ? current : nullptr);
    bool chosen = false;
    if (PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&browse)) {
        char choice[MAX_PATH] = "";
        if (SHGetPathFromIDListA(item, choice) && choice[0] && std::strlen(choice) < size) {
            std::memcpy(path, choice, std::strlen(choice) + 1);
            chosen = true;
        }
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return chosen;
}
