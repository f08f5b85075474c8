// Running vellumine-show as a program from the tests.
#pragma once

#include <string>

struct ToolRun {
    int status;          // the exit code, -1 when a signal ended it
    std::string output;  // standard output and standard error together
};

// Runs the tool with arguments, a shell command line's words.
ToolRun runTool(const std::string& arguments);
