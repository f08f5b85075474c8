// Linux-only services for the tools and tests around the program: what the
// platform recorded, and (with the headless display) how to drive it.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi.h"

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
    interactive,  // a modal desktop box when a display is there, else standard error
    standardError,  // one line on standard error ("caption: text"), never blocks
};
void setMessageBoxMode(MessageBoxMode mode);
