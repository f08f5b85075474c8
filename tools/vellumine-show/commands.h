// The registry of vellumine-show's commands. A command file defines one
// function and one registration:
//   static const CommandRegistration registration{"pack", "MANIFEST.json -o FILE.DAT", help, runPack};
// where help is the text that `vellumine-show pack --help` prints below the
// usage line (what the command does and each option).
#pragma once

#include <string>
#include <vector>

// Arguments after the command's name. Returns the process's exit code.
using CommandFunction = int (*)(const std::vector<std::string>& arguments);

// Runs the command of that name, as the command line would (main.cpp).
int runCommand(const std::string& name, const std::vector<std::string>& arguments);

struct CommandRegistration {
    CommandRegistration(const char* name, const char* usage, CommandFunction run);
    CommandRegistration(const char* name, const char* usage, const char* help, CommandFunction run);
};
