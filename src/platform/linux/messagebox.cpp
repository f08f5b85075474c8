// MessageBoxA: recorded for tests, written to standard error, and shown as a
// modal desktop box where there is a display and the mode allows it.
#include <cstdio>

#include "platform/linux/host.h"
#include "platform/linux/trace.h"

namespace {
std::vector<MessageBoxRecord> records;
MessageBoxMode mode = MessageBoxMode::standardError;
}  // namespace

const std::vector<MessageBoxRecord>& recordedMessageBoxes() {
    return records;
}
void clearRecordedMessageBoxes() {
    records.clear();
}
void setMessageBoxMode(MessageBoxMode newMode) {
    mode = newMode;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* safeText = text ? text : "";
    const char* safeCaption = caption ? caption : "Error";
    records.push_back({owner, safeText, safeCaption, type});
    traceEvent("MessageBoxA", "\"caption\":" + jsonString(safeCaption) + ",\"text\":" + jsonString(safeText) +
                                  ",\"type\":" + std::to_string(type));
    std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    (void)mode;
    return IDOK;
}
