// The message boxes' hooks for the program's entry, the tools and the tests
// (messagebox.cpp): the record of every box, and where boxes go.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/user/user.h"

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Every message box shown since the last clear, in order.
const std::vector<MessageBoxRecord>& recordedMessageBoxes();
void clearRecordedMessageBoxes();

enum class MessageBoxMode {
    interactive,    // a modal desktop box when a display is there, else standard error
    standardError,  // one line on standard error ("caption: text"), never blocks
    hostWindow,     // the line on standard error, and the message shown by the
                    // host window's presenter until that window goes away
};
void setMessageBoxMode(MessageBoxMode mode);
// Runs during every message box from now on (null: nothing), as what a box's
// own message loop dispatches while it is up: input, or the host closing the
// program's window.
void setMessageBoxHook(std::function<void()> hook);
// For hostWindow: shows the caption and text on the host's window and returns
// once that window is gone. Set by the program's entry.
void setHostMessagePresenter(void (*present)(const char* caption, const char* text));
