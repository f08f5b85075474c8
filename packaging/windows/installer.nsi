; The Windows installer, Vellumine-Setup.exe: Vellumine.scr where Windows
; looks for screen savers (SysWOW64 on 64-bit Windows, System32 on 32-bit),
; the show file in the Windows directory with its media's licences beside it,
; the program's licence (MIT) and the show tool vellumine-show.exe in its own
; folder with the Start menu's "Make a show from a folder", on request
; Vellumine as the user's screen saver, and an uninstaller that takes all of
; it away again.
;
; scripts/package builds it with makensis and these definitions:
;   VERSION  the program's version, as 0.1.0
;   SCR      the path of the built Vellumine.scr
;   SHOWTOOL the path of the built vellumine-show.exe
;   SHOW     the path of the show file to install as Vellumine.DAT
;   MEDIA    the licences of the show's media, installed beside it
;   LICENSE  the program's licence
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
!define MUI_LICENSEPAGE_TEXT_TOP "Vellumine is free software under the MIT licence:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The demo show's pictures, music and sounds keep their own licences, listed in Vellumine-media.txt beside the show. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "&Next >"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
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
        File "/oname=Vellumine-media.txt" "${MEDIA}"
        !insertmacro fileSize "$WINDIR\Vellumine.DAT" $1
        WriteRegStr HKLM "${UNINSTALL_KEY}" "ShowSize" "$1"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=LICENSE.txt" "${LICENSE}"
    File "/oname=vellumine-show.exe" "${SHOWTOOL}"
    ; The Start menu's entry is every user's, as the screen saver is.
    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\Vellumine"
    CreateShortcut "$SMPROGRAMS\Vellumine\Make a show from a folder.lnk" "$INSTDIR\vellumine-show.exe" "make" \
        "$saverFolder\Vellumine.scr" 0
    SetShellVarContext current
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    ; Whether the system's settings file was there before, so that the
    ; uninstaller removes only one that the settings dialog made; kept from
    ; the first install.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "SettingsFileBefore"
    ${If} $0 == ""
        ${If} ${FileExists} "$WINDIR\control.ini"
            WriteRegStr HKLM "${UNINSTALL_KEY}" "SettingsFileBefore" "yes"
        ${Else}
            WriteRegStr HKLM "${UNINSTALL_KEY}" "SettingsFileBefore" "no"
        ${EndIf}
    ${EndIf}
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
    ; chosen another one since. The display settings may name the saver by
    ; its short (8.3) name: both names are compared in their short form,
    ; while the file is still there to give it (== ignores case).
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ReadRegStr $1 HKCU "${OWN_KEY}" "SavedScreenSaver"
    StrCpy $3 ""
    ${If} $0 != ""
        GetFullPathName /SHORT $3 "$0"
    ${EndIf}
    GetFullPathName /SHORT $4 "$saverFolder\Vellumine.scr"
    StrCpy $5 no
    ${If} $0 == "$saverFolder\Vellumine.scr"
        StrCpy $5 yes
    ${ElseIf} $3 != ""
    ${AndIf} $3 == $4
        StrCpy $5 yes
    ${Else}
        ; A short name of a file that is gone no longer resolves; the display
        ; settings make it as VELLUM~<n>.SCR in the saver folder.
        ${GetParent} "$0" $6
        ${GetFileName} "$0" $7
        GetFullPathName /SHORT $8 "$saverFolder"
        StrCpy $9 $7 7
        ${GetFileExt} "$7" $7
        ${If} $9 == "VELLUM~"
        ${AndIf} $7 == "scr"
            ${If} $6 == "$saverFolder"
            ${OrIf} $6 == $8
                StrCpy $5 yes
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ${If} $5 == yes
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
        Delete "$WINDIR\Vellumine-media.txt"
    ${EndIf}
    ; The settings dialog's section of the system's settings file, which is
    ; not made when it is not there; one that the dialog made and that holds
    ; nothing else now goes too.
    ${If} ${FileExists} "$WINDIR\control.ini"
        DeleteINISec "$WINDIR\control.ini" "Screen Saver.Quillmoor"
        ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "SettingsFileBefore"
        !insertmacro fileSize "$WINDIR\control.ini" $1
        ${If} $0 == "no"
        ${AndIf} $1 <= 2
            Delete "$WINDIR\control.ini"
        ${EndIf}
    ${EndIf}

    SetShellVarContext all
    Delete "$SMPROGRAMS\Vellumine\Make a show from a folder.lnk"
    RMDir "$SMPROGRAMS\Vellumine"
    SetShellVarContext current
    Delete "$INSTDIR\vellumine-show.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The uninstaller runs from a copy of itself in a folder ~nsu<n>.tmp of the
; temporary directory, which it cannot remove while it runs: a hidden command
; shell removes it once the copy has ended.
Function un.onUninstSuccess
    ${GetFileName} "$EXEDIR" $0
    StrCpy $0 $0 4
    ${GetParent} "$EXEDIR" $1
    GetFullPathName /SHORT $1 "$1"
    GetFullPathName /SHORT $2 "$TEMP"
    ${If} $0 == "~nsu"
    ${AndIf} $1 == $2
        SetOutPath "$TEMP"
        Exec '"$SYSDIR\cmd.exe" /D /Q /C "for /L %i in (1,1,600) do @(ping -n 1 -w 100 127.0.0.1 >nul & rd /S /Q "$EXEDIR" 2>nul & if not exist "$EXEDIR" exit)"'
    ${EndIf}
FunctionEnd
