// vellumine-show: makes, packs, inspects, extracts, previews, decodes and
// renders show files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "folder.h"

namespace {
struct Command {
    const char* usage;
    const char* help;
    CommandFunction run;
};

std::map<std::string, Command>& commands() {
    static std::map<std::string, Command> registry;
    return registry;
}

void printUsage(std::FILE* stream) {
    std::fprintf(stream, "usage: vellumine-show COMMAND ...\n");
    for (const auto& [name, command] : commands()) {
        std::fprintf(stream, "  vellumine-show %s %s\n", name.c_str(), command.usage);
    }
    std::fprintf(stream, "`vellumine-show COMMAND --help` says what a command does; `vellumine-show --version`\n"
                         "says the tool's version.\n");
}

bool asksForHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

struct OptionSpec {
    std::string name;
    std::string value;  // what the value is called, empty when the option takes none
};

// The options a command takes are the ones its help lists, so that the help
// cannot leave one out: a line "  --name VALUE   what it does" (one space
// before the value, two or more before the description) or "  --name   ...".
std::vector<OptionSpec> optionsOf(const char* help) {
    std::vector<OptionSpec> options;
    if (!help)
        return options;
    const std::string text = help;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("  -", 0) != 0)
            continue;
        const std::size_t nameEnd = std::min(line.find(' ', 2), line.size());
        OptionSpec option{line.substr(2, nameEnd - 2), ""};
        if (nameEnd + 1 < line.size() && line[nameEnd + 1] != ' ')
            option.value = line.substr(nameEnd + 1, line.find(' ', nameEnd + 1) - nameEnd - 1);
        options.push_back(option);
    }
    return options;
}

// Options the command does not take, and an option whose value is missing,
// are told here for every command alike, naming the option. -1 when the
// arguments pass, else the exit code; help is asked for by 0.
int checkOptions(const std::string& name, const Command& command, const std::vector<std::string>& arguments) {
    const std::vector<OptionSpec> options = optionsOf(command.help);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (asksForHelp(argument)) {
            std::printf("usage: vellumine-show %s %s\n", name.c_str(), command.usage);
            if (command.help)
                std::printf("\n%s", command.help);
            return 0;
        }
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        const OptionSpec* found = nullptr;
        for (const OptionSpec& option : options) {
            if (option.name == argument)
                found = &option;
        }
        if (!found) {
            if (const std::string linuxOnly = linuxOnlyFolderOption(argument); !linuxOnly.empty()) {
                std::fprintf(stderr, "vellumine-show %s: %s\n", name.c_str(), linuxOnly.c_str());
                return 2;
            }
            std::fprintf(stderr,
                         "vellumine-show %s: unknown option \"%s\" (`vellumine-show %s --help` lists the "
                         "options)\n",
                         name.c_str(), argument.c_str(), name.c_str());
            return 2;
        }
        if (!found->value.empty()) {
            if (i + 1 == arguments.size()) {
                std::fprintf(stderr, "vellumine-show %s: %s needs a value: %s %s\n", name.c_str(),
                             argument.c_str(), argument.c_str(), found->value.c_str());
                return 2;
            }
            ++i;  // the value, whatever it looks like
        }
    }
    return -1;
}
}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, CommandFunction run)
    : CommandRegistration(name, usage, nullptr, run) {}

CommandRegistration::CommandRegistration(const char* name, const char* usage, const char* help,
                                         CommandFunction run) {
    commands()[name] = {usage, help, run};
}

int runCommand(const std::string& name, const std::vector<std::string>& arguments) {
    auto found = commands().find(name);
    return found == commands().end() ? 2 : found->second.run(arguments);
}

int main(int argc, char** argv) {
    if (argc < 2 || asksForHelp(argv[1])) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("vellumine-show %s\n", VELLUMINE_VERSION);
        return 0;
    }
    auto found = commands().find(argv[1]);
    if (found == commands().end()) {
        std::fprintf(stderr, "vellumine-show: unknown command \"%s\"\n", argv[1]);
        printUsage(stderr);
        return 2;
    }
    const Command& command = found->second;
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    if (const int status = checkOptions(argv[1], command, arguments); status >= 0)
        return status;
    // A command reports its own errors; this is the last guard, so that no
    // input ever ends the program by an uncaught exception.
    try {
        return command.run(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vellumine-show %s: %s\n", argv[1], error.what());
    } catch (...) {
        std::fprintf(stderr, "vellumine-show %s: failed with an unexpected error\n", argv[1]);
    }
    return 1;
}
