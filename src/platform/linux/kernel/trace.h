// Platform-internal tracing: every area of the Linux platform reports the
// calls that matter to behaviour here (see setTraceFile below).
#pragma once

#include <string>

// event: the call's name ("SetTimer", "PlaySoundA", ...); fields: the inside of
// a JSON object without braces, e.g. "\"id\":3,\"ms\":50", or empty.
void traceEvent(const char* event, const std::string& fields);
// A JSON string literal for text, quotes and escapes included.
std::string jsonString(const std::string& text);

// One JSON line per behaviour-relevant platform call, with the clock's time,
// to the file named by VELLUMINE_TRACE or set here ("" turns it off).
void setTraceFile(const std::string& path);
