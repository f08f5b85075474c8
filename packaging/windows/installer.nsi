; The Windows installer, Vellumine-Setup.exe: Vellumine.scr where Windows
; looks for screen savers (SysWOW64 on 64-bit Windows, System32 on 32-bit),
; the show file in the Windows directory, the show tool vellumine-show.exe in
; the program's folder with the Start menu's "Make a show from a folder", on
; request Vellumine as the user's screen saver, and an uninstaller that takes
; all of it away again.
;
; scripts/package builds it with makensis and these definitions:
;   VERSION  the program's version, as 0.1.0
;   SCR      the path of the built Vellumine.scr
;   SHOWTOOL the path of the built vellumine-show.exe
;   SHOW     the path of the show file to install as Vellumine.DAT
;   ICON     the program's icon
;   OUTFILE  where to write the installer
;
; Silent use: "Vellumine-Setup.exe /S" installs, "/S /SCREENSAVER" also makes
; Vellumine the screen saver; "Uninstall.exe /S" removes it.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellumine"
!define DESKTOP_KEY "Control Panel\Desktop"
!define OWN_KEY "Software\Vellumine"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_UPDATE_AND_NOTIFY 3

Name "Vellumine"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Vellumine"
BrandingText "Vellumine ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Vellumine"
VIAddVersionKey "FileDescription" "Vellumine screen saver setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Vellumine developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Where Windows looks for a 32-bit screen saver.
Var saverFolder

!macro findSaverFolder
    ${If} ${RunningX64}
        StrCpy $saverFolder "$WINDIR\SysWOW64"
    ${Else}
        StrCpy $saverFolder "$SYSDIR"
    ${EndIf}
!macroend

; The size of a file in bytes, or -1 when it cannot be opened.
!macro fileSize path result
    ClearErrors
    FileOpen $R9 "${path}" r
    ${If} ${Errors}
        StrCpy ${result} -1
    ${Else}
        FileSeek $R9 0 END ${result}
        FileClose $R9
    ${EndIf}
!macroend

Section "Vellumine" SectionMain
    SectionIn RO
    SetOutPath "$saverFolder"
    File "/oname=Vellumine.scr" "${SCR}"

    ; A show that is there already and is not the one this installer put
    ; there is the user's own: it stays, and the uninstaller leaves it alone.
    StrCpy $1 -1
    ${If} ${FileExists} "$WINDIR\Vellumine.DAT"
        !insertmacro fileSize "$WINDIR\Vellumine.DAT" $1
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "ShowSize"
    ${If} $1 != -1
    ${AndIf} $1 != $0
        DetailPrint "Keeping the show that is in $WINDIR."
        DeleteRegValue HKLM "${UNINSTALL_KEY}" "ShowSize"
    ${Else}
        SetOutPath "$WINDIR"
        File "/oname=Vellumine.DAT" "${SHOW}"
        !insertmacro fileSize "$WINDIR\Vellumine.DAT" $1
        WriteRegStr HKLM "${UNINSTALL_KEY}" "ShowSize" "$1"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=vellumine-show.exe" "${SHOWTOOL}"
    ; The Start menu's entry is every user's, as the screen saver is.
    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\Vellumine"
    CreateShortcut "$SMPROGRAMS\Vellumine\Make a show from a folder.lnk" "$INSTDIR\vellumine-show.exe" "make" \
        "$saverFolder\Vellumine.scr" 0
    SetShellVarContext current
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vellumine screen saver"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Vellumine developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$saverFolder\Vellumine.scr"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Make Vellumine the screen saver" SectionScreenSaver
    ; The user's choice before, for the uninstaller to give back; kept only
    ; the first time, so that installing again does not lose it.
    ReadRegStr $0 HKCU "${OWN_KEY}" "SavedScreenSaver"
    ${If} $0 == ""
        ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
        WriteRegStr HKCU "${OWN_KEY}" "SavedScreenSaver" "=$0"
        ReadRegStr $0 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
        WriteRegStr HKCU "${OWN_KEY}" "SavedScreenSaveActive" "=$0"
    ${EndIf}
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$saverFolder\Vellumine.scr"
    System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATE_AND_NOTIFY})'
SectionEnd

Function .onInit
    !insertmacro findSaverFolder
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/SCREENSAVER" $1
    ${IfNot} ${Errors}
        SectionSetFlags ${SectionScreenSaver} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro findSaverFolder
FunctionEnd

Section "Uninstall"
    ; The screen saver setting goes back to what it was, unless the user has
    ; chosen another one since.
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ReadRegStr $1 HKCU "${OWN_KEY}" "SavedScreenSaver"
    ${If} $0 == "$saverFolder\Vellumine.scr"
        ${If} $1 == "="
        ${OrIf} $1 == ""
            DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
        ${Else}
            StrCpy $1 $1 "" 1
            WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$1"
        ${EndIf}
        ReadRegStr $2 HKCU "${OWN_KEY}" "SavedScreenSaveActive"
        ${If} $2 == "="
            DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
        ${ElseIf} $2 == "=0"
            System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_UPDATE_AND_NOTIFY})'
        ${EndIf}
    ${EndIf}
    DeleteRegKey HKCU "${OWN_KEY}"

    Delete /REBOOTOK "$saverFolder\Vellumine.scr"
    ; The show goes only if it is still the one that was installed.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "ShowSize"
    ${If} $0 != ""
        !insertmacro fileSize "$WINDIR\Vellumine.DAT" $1
        ${If} $1 == $0
            Delete /REBOOTOK "$WINDIR\Vellumine.DAT"
        ${EndIf}
    ${EndIf}
    ; The settings dialog's section of the system's settings file.
    DeleteINISec "$WINDIR\control.ini" "Screen Saver.Quillmoor"

    SetShellVarContext all
    Delete "$SMPROGRAMS\Vellumine\Make a show from a folder.lnk"
    RMDir "$SMPROGRAMS\Vellumine"
    SetShellVarContext current
    Delete "$INSTDIR\vellumine-show.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
