// vellumine-show: makes, packs, inspects, extracts, previews, decodes and
// renders show files.
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>

#include "commands.h"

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
    std::fprintf(stream, "`vellumine-show COMMAND --help` says what a command does.\n");
}

bool asksForHelp(const char* argument) {
    return !std::strcmp(argument, "--help") || !std::strcmp(argument, "-h");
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
    auto found = commands().find(argv[1]);
    if (found == commands().end()) {
        std::fprintf(stderr, "vellumine-show: unknown command \"%s\"\n", argv[1]);
        printUsage(stderr);
        return 2;
    }
    const Command& command = found->second;
    for (int i = 2; i < argc; ++i) {
        if (asksForHelp(argv[i])) {
            std::printf("usage: vellumine-show %s %s\n", argv[1], command.usage);
            if (command.help)
                std::printf("\n%s", command.help);
            return 0;
        }
    }
    // A command reports its own errors; this is the last guard, so that no
    // input ever ends the program by an uncaught exception.
    try {
        return command.run({argv + 2, argv + argc});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vellumine-show %s: %s\n", argv[1], error.what());
    } catch (...) {
        std::fprintf(stderr, "vellumine-show %s: failed with an unexpected error\n", argv[1]);
    }
    return 1;
}
