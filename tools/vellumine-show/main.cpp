// vellumine-show: packs, inspects, extracts, decodes and renders show files.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "commands.h"

namespace {
struct Command {
    const char* usage;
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
}
}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, CommandFunction run) {
    commands()[name] = {usage, run};
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    auto found = commands().find(argv[1]);
    if (found == commands().end()) {
        std::fprintf(stderr, "vellumine-show: unknown command \"%s\"\n", argv[1]);
        printUsage(stderr);
        return 2;
    }
    return found->second.run({argv + 2, argv + argc});
}
