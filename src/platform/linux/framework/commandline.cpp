// Reading the screen saver's command line: the mode and where to draw.
#include <cctype>
#include <cstdlib>

#include "platform/linux/framework/framework.h"

namespace platform {

namespace {

bool parseWindowId(const std::string& text, unsigned long& id) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    id = std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    return end && *end == '\0' && id != 0;
}

}  // namespace

FrameworkCommand parseFrameworkCommand(const std::vector<std::string>& arguments) {
    FrameworkCommand command;
    bool hostTarget = false;
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--root") {
            command.target = FrameworkTarget::root;
            hostTarget = true;
        } else if (argument == "--window") {
            command.target = FrameworkTarget::ownWindow;
            hostTarget = true;
        } else if (argument == "--window-id") {
            if (i + 1 >= arguments.size() || !parseWindowId(arguments[i + 1], command.windowId))
                return {};
            command.target = FrameworkTarget::windowId;
            hostTarget = true;
            ++i;
        } else {
            if (!line.empty())
                line += ' ';
            line += argument;
        }
    }

    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '-' || line[at] == '/'))
        ++at;
    if (at == line.size()) {
        command.mode = hostTarget ? FrameworkMode::show : FrameworkMode::configure;
        return command;
    }
    switch (std::tolower(static_cast<unsigned char>(line[at]))) {
        case 's':
            command.mode = FrameworkMode::show;
            return command;
        case 'c':
            command.mode = FrameworkMode::configure;
            command.ownedByForeground = true;
            return command;
        case 'a':
            command.mode = FrameworkMode::passwordChange;
            return command;
        case 'p':
        case 'l': {
            ++at;
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ':'))
                ++at;
            unsigned long id = 0;
            bool digits = false;
            while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
                id = id * 10 + static_cast<unsigned long>(line[at] - '0');
                digits = true;
                ++at;
            }
            if (hostTarget) {
                command.mode = FrameworkMode::preview;
                return command;
            }
            if (!digits || id == 0)
                return {};
            command.mode = FrameworkMode::preview;
            command.target = FrameworkTarget::windowId;
            command.windowId = id;
            return command;
        }
        default:
            return {};
    }
}

}  // namespace platform
