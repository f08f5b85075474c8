// The platform's trace: one JSON object a line, with the clock's time, to the
// file named by VELLUMINE_TRACE or by setTraceFile.
#include "platform/linux/kernel/trace.h"

#include <cstdio>
#include <cstdlib>

#include "platform/linux/kernel/kernel.h"

namespace {

std::FILE* file = nullptr;
bool configured = false;

void open(const std::string& path) {
    if (file)
        std::fclose(file);
    file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    configured = true;
}

}  // namespace

void setTraceFile(const std::string& path) {
    open(path);
}

void traceEvent(const char* event, const std::string& fields) {
    if (!configured) {
        const char* path = std::getenv("VELLUMINE_TRACE");
        open(path ? path : "");
    }
    if (!file)
        return;
    std::string line = "{\"t\":" + std::to_string(GetTickCount()) + ",\"event\":" + jsonString(event);
    if (!fields.empty())
        line += "," + fields;
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}
