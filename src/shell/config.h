// The configuration dialog: the installed show's logo, creator and copyright
// texts, and the time interval kept under "Speed" in the settings file.
//
// Everything here runs on the dialog's thread. The state below lives for the
// dialog's lifetime; tests read it and call the operations one by one.
#pragma once

#include <cstdint>

#include "platform/winapi.h"
#include "show/showfile.h"

inline constexpr const char* settingsSection = "Screen Saver.Quillmoor";
inline constexpr const char* speedKey = "Speed";
inline constexpr unsigned defaultSpeed = 50;
// The show chosen in place of the Windows directory's: a show file or a folder.
inline constexpr const char* showKey = "Show";

// The settings file name from string resource 1001, at most 12 characters.
extern char settingsFile[13];
// The time interval in milliseconds: a larger stored number keeps its low 16 bits.
extern std::uint16_t speed;
// The dialog's own copy of the show header, all zero until the show file is read.
extern ShowHeader dialogHeader;
// The logo: only mediaPath and the picture fields are used. The dialog owns its
// pixel buffer and palette and releases them when it ends.
extern SlideRecord logoRecord;

// The show the dialog's "Show:" line names: the one chosen (chooseShow), or
// the Windows directory's when none is; showPicked once Choose... picked
// another, which OK then stores under "Show".
extern char dialogShowPath[256];
extern bool showPicked;

// Reads "Speed" from settingsFile into speed (default 50).
void readSettings();
// Stores value as unsigned decimal digits. The result is not examined.
void writeSetting(const char* section, const char* key, unsigned value);
// Reads the header at showPath into header and copies the logo that follows it
// into a new temporary ".jpg" file (makeTempMediaFile, its placeholder removed
// at once) named in header.logoPath and logo.mediaPath. Returns 1 when it got
// through, 0 when it stopped early.
int extractLogo(const char* showPath, ShowHeader& header, SlideRecord& logo);
// Removes the logo's temporary file, if there is one; the dialog does so when
// it ends. For the platform's clean-up when the process must end while the
// dialog is open (a signal): dialog thread, at any time, any number of times.
void discardLogoFile();
// The logo frame's window procedure: the frame's own painting, then the logo.
LRESULT CALLBACK logoFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
// Draws the decoded logo into the frame's client area, scaled to fit with its
// aspect ratio kept and centred along the other axis. Draws nothing when the
// logo holds no decoded picture.
void paintLogo(HWND frame, const SlideRecord& logo);
